// The worker's identity steps: the USB 3.0 link query, the identity
// verification and the USB 3.0 check.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "bridge/disk_queries.h"
#include "bridge/drive_identity.h"
#include "bridge/register_tests.h"
#include "platform/clock.h"
#include "records/chip_traits.h"
#include "records/fixed_text.h"
#include "station/port_worker_steps.h"

namespace station::worker {
namespace {

using records::FieldText;

constexpr std::size_t kVolumeLabelChars = 261;

// Only ASCII a to z change, by subtracting 32, so 'a' (97) becomes 'A' (65). Other bytes pass
// through and the locale plays no part.
std::string UpperCaseText(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return upper;
}

template <typename Extract>
std::string UsbIdText(Extract extract, const char* instanceId) {
    // The extra zeroed byte keeps the text terminated when all kUsbIdChars characters are filled
    // in. If the extractor writes nothing, the result is an empty string.
    char text[bridge::kUsbIdChars + 1] = {};
    extract(instanceId, text);
    return UpperCaseText(text);
}

}  // namespace

bool HasUsb3Link(records::ChipType chipType) {
    return records::ChipTraitsOf(chipType).usb3Link != records::Usb3Link::NotAsked;
}

// For a chip whose link is not asked, the record's usb3Link keeps the value it had.
void PortWorker::QueryUsb3Link() {
    const PortRecord record = Record();
    if (!HasUsb3Link(record.chipType)) {
        return;
    }
    // The comparison reduces any nonzero answer to 1, the value CheckUsb3 tests for.
    const std::int32_t link = bridge::QueryUsb3Link(record.devicePath, record.chipType) != 0;
    Change([link](PortRecord& r) { r.usb3Link = link; });
}

void PortWorker::VerifyIdentity() {
    constexpr StepField kState = &PortRecord::verifyState;
    if (!GateOpen(kState, live().EnVenderCheck != 0)) {
        Post();  // also with the gate shut
        return;
    }
    SetState(kState, StepState::Running);
    // After an earlier failure nothing is compared and verifyMask stays as it was.
    if (failed_) {
        SetState(kState, StepState::NotApplicable);
        Post();
        return;
    }
    const PortRecord record = Record();
    // The | operator does not short-circuit, so all three checks run and one pass gathers every
    // mismatch. A wrong product text and a wrong drive revision, for example, set both bits.
    records::VerifyMask mask = CheckIdentifiers(record) | CheckStrings(record) | CheckDrive(record);
    // The label check needs a volume, so it runs only while all is well.
    if (mask == 0) {
        mask = CheckVolumeLabel();
    }
    // This cannot clear an earlier failure, because failed_ is known to be false here.
    failed_ = mask != 0;
    Change([mask, this](PortRecord& r) {
        // OR keeps bits already in the record, while the state below follows this run alone.
        r.verifyMask |= mask;
        r.verifyState = failed_ ? StepState::Fail : StepState::Pass;
    });
    Post();
}

// Only the device's IDs are upper-cased. The configured ones are compared as stored, so their hex
// letters must be upper case to match. Either ID differing sets the same single bit.
records::VerifyMask PortWorker::CheckIdentifiers(const PortRecord& record) const {
    const bool same =
        UsbIdText(bridge::ExtractVid, record.deviceInstanceId) ==
            FieldText(live().VerifyVenderID) &&
        UsbIdText(bridge::ExtractPid, record.deviceInstanceId) == FieldText(live().VerifyProductID);
    return same ? 0 : records::kVerifyVidPid;
}

records::VerifyMask PortWorker::CheckStrings(const PortRecord& record) const {
    records::VerifyMask mask = 0;
    if (FieldText(record.manufacturer) != FieldText(live().VerifyStringA)) {
        mask |= records::kVerifyManufacturer;
    }
    if (FieldText(record.product) != FieldText(live().VerifyStringB)) {
        mask |= records::kVerifyProduct;
    }
    return mask;
}

records::VerifyMask PortWorker::CheckDrive(const PortRecord& record) const {
    records::VerifyMask mask = 0;
    const std::string diskName(FieldText(live().DiskName));
    if (copy().EnCheckDiskName != 0 &&
        bridge::VerifyInquiryName(record.devicePath, diskName.c_str()) == 0) {
        mask |= records::kVerifyDiskName;
    }
    const std::string revision(FieldText(live().HDDFwRev));
    const int useSat = bridge::UsesSatIdentify(record.chipType) ? 1 : 0;
    // The drive is queried only when the check is both enabled and shown, since && stops at the
    // first false operand.
    if (copy().EnCheckHDDFwRev != 0 && controls().hddFwRevCheckShown &&
        bridge::VerifyDriveFirmwareRevision(record.devicePath, revision.c_str(), useSat) == 0) {
        mask |= records::kVerifyDriveFirmware;
    }
    return mask;
}

records::VerifyMask PortWorker::CheckVolumeLabel() {
    if (copy().EnCheckVolLabel == 0 || !controls().volLabelCheckShown) {
        return 0;
    }
    // Finding no letter has its own bit, so it can be told apart from a wrong label.
    if (!FindLetterWithWaitAfter(kVolumeLabelLetterAttempts)) {
        return records::kVerifyNoDriveLetter;
    }
    const char letter = DriveLetter();
    if (letter == 0) {
        return 0;
    }
    // A label that cannot be read is no proof of the right one.
    std::array<char, kVolumeLabelChars> label{};
    const auto error = bridge::GetVolumeFileSystem(&letter, label.data(), label.size(), nullptr);
    const bool same = error == platform::kErrorNone &&
                      std::string_view(label.data()) == FieldText(live().VolumeLabel);
    return same ? 0 : records::kVerifyVolumeLabel;
}

// Each failed attempt is followed by a wait, the last one included: 3 failures mean 3 waits. With
// 0 attempts it returns false without trying.
bool PortWorker::FindLetterWithWaitAfter(int attempts) {
    const std::string path = Path();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (TakeDiskLetter(path)) {
            return true;
        }
        platform::SleepMs(kLetterRetryMs);
    }
    return false;
}

// This judges the link value stored in the record and does not ask the bridge again, so
// QueryUsb3Link has to run first.
void PortWorker::CheckUsb3() {
    constexpr StepField kState = &PortRecord::usb3State;
    const PortRecord record = Record();
    if (live().EnUSB30Check == 0 || !HasUsb3Link(record.chipType)) {
        return;
    }
    SetState(kState, StepState::Running);
    if (failed_) {
        SetState(kState, StepState::NotApplicable);
        return;
    }
    const char* path = record.devicePath;
    // The order matters: the register is written only when the link is 1 and the chip calls for
    // it, and probed only after that write succeeds. A link of 0 fails without touching the
    // register.
    const bool passed =
        record.usb3Link == 1 &&
        (!records::ChipTraitsOf(record.chipType).usb3CheckSetsRegisterBits ||
         (bridge::SetBridgeRegisterBits(path) != 0 && bridge::ProbeBridgeRegister(path) != 0));
    if (passed) {
        SetState(kState, StepState::Pass);
    } else {
        FailStep(kState);
    }
    Post();
}

}  // namespace station::worker
