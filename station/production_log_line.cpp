// The columns of one production log line.
#include <cstdio>

#include "records/fixed_text.h"
#include "station/production_log.h"

namespace station {
namespace {

using records::PortRecord;
using records::ProductionSettings;
using records::StepState;

// Shown for a check that did not run, so the column stays in place and can be told apart from Pass
// and Fail.
constexpr std::string_view kNotConfigured = "----";

// Device strings come from the USB device and from edits: a tab or a line
// break in one would split the port's line or shift its columns.
std::string OneCell(std::string_view text) {
    std::string cell(text);
    // Each break character is replaced one for one, so the length stays the same: a CR LF pair
    // becomes two blanks.
    for (char& c : cell) {
        if (c == '\t' || c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return cell;
}

// Pads to six digits without cutting longer numbers: 42 gives 000042, and 1234567 keeps all seven
// digits. The longest 32-bit value takes 11 characters, so it fits the buffer with its tab and
// terminator.
std::string NumberPiece(std::int32_t number) {
    char text[16];
    std::snprintf(text, sizeof text, "%06d\t", number);
    return text;
}

// Fills two columns, the date and the time, each closed by its own tab.
std::string TimePiece(const platform::LocalTime& t) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d\t%02d:%02d:%02d\t", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

// Pads to four uppercase digits, so 0x5E3 gives 05E3.
std::string HexId(std::uint16_t id) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", id);
    return text;
}

// The five parts share a single column. Each goes through OneCell on its own, and the only tab is
// the closing one.
std::string IdentityPiece(std::string_view vid, std::string_view pid, std::string_view maker,
                          std::string_view product, std::string_view serial) {
    return OneCell(vid) + " / " + OneCell(pid) + " / " + OneCell(maker) + " / " + OneCell(product) +
           " / " + OneCell(serial) + "\t";
}

std::string ProgrammedIdentity(const ProductionSettings& source, const PortRecord& port,
                               const LiveControls& controls) {
    using records::FieldText;
    // The tick box takes precedence over StringA. Both choices are views, so source must outlive
    // the call below, which copies the text.
    const std::string_view maker =
        controls.strA2DiskStrTicked ? std::string_view("Quazent") : FieldText(source.StringA);
    return IdentityPiece(FieldText(source.VenderID), FieldText(source.ProductID), maker,
                         FieldText(source.StringB), FieldText(port.programmedSerial));
}

std::string ReadIdentity(const PortRecord& port) {
    using records::FieldText;
    // The HexId strings are temporaries that last until this full expression ends, long enough for
    // IdentityPiece to copy from its views.
    return IdentityPiece(HexId(port.vid), HexId(port.pid), FieldText(port.manufacturer),
                         FieldText(port.product), FieldText(port.serial));
}

// A set bit in the mask means the check failed. The configured test comes first, so a bit set for
// a switched-off check still gives the dashes.
std::string_view CheckText(bool configured, records::VerifyMask mask, records::VerifyMask bit) {
    if (!configured) {
        return kNotConfigured;
    }
    return (mask & bit) != 0 ? "Fail" : "Pass";
}

std::string ChecksPiece(const ProductionSettings& s, const PortRecord& port,
                        const LiveControls& controls) {
    // EnVenderCheck is the master switch: with it at 0 all six columns show dashes, whatever the
    // other switches say.
    const bool on = s.EnVenderCheck != 0;
    const struct {
        bool configured;
        records::VerifyMask bit;
    } columns[] = {
        {on, records::kVerifyVidPid},
        {on, records::kVerifyManufacturer},
        {on, records::kVerifyProduct},
        {on && s.EnCheckDiskName != 0, records::kVerifyDiskName},
        {on && s.EnCheckVolLabel != 0 && controls.volLabelCheckShown, records::kVerifyVolumeLabel},
        {on && s.EnCheckHDDFwRev != 0 && controls.hddFwRevCheckShown,
         records::kVerifyDriveFirmware},
    };
    std::string piece;
    // All six columns are written in table order, configured or not, so the later columns never
    // shift.
    for (const auto& column : columns) {
        piece += piece.empty() ? "" : " ";  // the second to sixth start with a blank
        piece += CheckText(column.configured, port.verifyMask, column.bit);
        piece += '\t';
    }
    return piece;
}

std::string StateText(StepState state) {
    return std::string(records::StepStateLogText(state));
}

std::string SpeedText(const PortRecord& port) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f/%.1f", static_cast<double>(port.readSpeed),
                  static_cast<double>(port.writeSpeed));
    return text;
}

// Eleven columns with ten tabs between them; the last one, the overall result, ends the line
// instead.
std::string StepsPiece(const PortRecord& port) {
    const std::string tab = "\t";
    return StateText(port.partitionState) + tab + StateText(port.formatState) + tab +
           StateText(port.rwState) + tab + SpeedText(port) + tab + StateText(port.swCopyState) +
           tab + StateText(port.folderCompareState) + tab + StateText(port.firmwareState) + tab +
           StateText(port.eepromState) + tab + StateText(port.usb3State) + tab +
           StateText(port.firmwareCheckState) + tab +
           StateText(static_cast<StepState>(port.result)) + "\r\n";
}

}  // namespace

std::string LogLine(const ProductionSettings& settings, const LogRun& run, std::size_t index,
                    std::int32_t number, const platform::LocalTime& time) {
    const PortRecord& port = run.ports[index];
    // Both switches are needed to log what was programmed; otherwise the line shows what was read
    // from the device.
    const bool programmed = records::MPEEPROMToLog != 0 && settings.EnEEPROMUpdate != 0;
    const ProductionSettings* job = run.jobSettings[index];
    // A port that got no worker has no settings copy, so the window's settings stand in for it.
    const std::string identity =
        programmed ? ProgrammedIdentity(job != nullptr ? *job : settings, port, run.controls)
                   : ReadIdentity(port);
    return NumberPiece(number) + TimePiece(time) + identity +
           ChecksPiece(settings, port, run.controls) + StepsPiece(port);
}

}  // namespace station
