/*
 * Plays a system format on the simulated world and reports it through the caller's callback.
 * format() notes the start time, lets run() do the work and records the call with its outcome.
 * run() resolves the root and the file system name, stops if Refusal() gives an event, takes the
 * planned outcome, sends the progress steps and touches the volume only when the outcome is
 * Formatted. formatVolume() then changes the volume's content and writes the matching boot sector
 * to the drive's disk.
 */
#include "platform/sim/sim_formatter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

#include "base/byte_order.h"
#include "platform/sim/partition_volumes.h"

namespace sim {
namespace {

using platform::FormatEvent;

// The file systems the formatter makes, the longest label each takes, and
// where its boot sector keeps the name and the serial number.
struct FileSystemKind {
    std::string_view name;
    std::size_t labelLimit;
    // nameAt and serialAt are byte offsets from the start of the boot sector; nameText is padded
    // with spaces to eight bytes.
    std::size_t nameAt;
    std::string_view nameText;
    std::size_t serialAt;
};
constexpr std::array<FileSystemKind, 3> kKinds = {{
    {"NTFS", 32, 3, "NTFS    ", 0x48},
    {"exFAT", 11, 3, "EXFAT   ", 100},
    {"FAT32", 11, 82, "FAT32   ", 67},
}};
constexpr std::array<std::uint32_t, 3> kProgressSteps = {0, 50, 100};
constexpr std::size_t kBootSectorBytes = 512;
constexpr std::size_t kSignatureAt = 510;

bool SameName(std::string_view a, std::string_view b) {
    // Sizes are compared first because this form of std::equal reads b for as long as a lasts.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

const FileSystemKind* KindNamed(std::string_view name) {
    for (const auto& kind : kKinds) {
        if (SameName(kind.name, name)) {
            return &kind;
        }
    }
    return nullptr;
}

// Only the first two characters count, so "e:" and "e:\\" both give 'E'.
std::optional<char> RootLetter(const std::string& root) {
    if (root.size() < 2 || root[1] != ':' || !std::isalpha(static_cast<unsigned char>(root[0]))) {
        return std::nullopt;
    }
    return static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
}

std::vector<std::uint8_t> BootSectorOf(const FileSystemKind& kind, std::uint32_t serial,
                                       std::uint32_t sectorSize) {
    // Zero-filled and at least 512 bytes long, so the signature at 510 and 511 fits; with
    // 4096-byte sectors it stays at 510.
    std::vector<std::uint8_t> sector(std::max<std::size_t>(sectorSize, kBootSectorBytes));
    std::copy(kind.nameText.begin(), kind.nameText.end(),
              sector.begin() + static_cast<std::ptrdiff_t>(kind.nameAt));
    base::PutLe32(sector.data() + kind.serialAt, serial);
    sector[kSignatureAt] = 0x55;
    sector[kSignatureAt + 1] = 0xAA;
    return sector;
}

// Why a volume cannot be formatted, as the event that says so.
std::optional<FormatEvent> Refusal(World& world, const std::optional<char>& letter,
                                   const FileSystemKind* kind) {
    // The order of the checks decides which event is reported: an unknown file system on the
    // system volume gives AccessDenied. Past this first check letter is known to be set, which the
    // lock check below relies on.
    const VolumeEntry* volume = letter ? world.findVolume(*letter) : nullptr;
    if (volume == nullptr || volume->kind != InterfaceKind::Disk) {
        return FormatEvent::NoMediaInDrive;
    }
    if (volume->bridge == nullptr) {
        return FormatEvent::AccessDenied;  // the system volume
    }
    if (kind == nullptr) {
        return FormatEvent::IncompatibleFileSystem;
    }
    if (world.volumeLocks().inUse(*letter)) {
        return FormatEvent::VolumeInUse;
    }
    return std::nullopt;
}

}  // namespace

bool SimFormatter::available() {
    return world_.formatterPlan().available();
}

void SimFormatter::format(const platform::FormatRequest& request,
                          const platform::FormatCallback& onEvent) {
    // Without a formatter the callback gets no event, not even Done, and no call is recorded.
    if (!available()) {
        return;
    }
    // The time is read before run() so that the record holds the start; the outcome here is
    // replaced on the next line.
    FormatCall call{request, world_.clock().nowMs(), FormatOutcome::Formatted};
    call.outcome = run(request, onEvent);
    world_.formatterPlan().record(std::move(call));
}

FormatOutcome SimFormatter::run(const platform::FormatRequest& request,
                                const platform::FormatCallback& onEvent) {
    const auto letter = RootLetter(request.root);
    const FileSystemKind* kind = KindNamed(request.fileSystem);
    if (const auto refusal = Refusal(world_, letter, kind)) {
        onEvent(*refusal, 0);
        onEvent(FormatEvent::Done, 0);
        return FormatOutcome::Refused;
    }
    // Asked only after the refusals, so a refused format does not reach takeFormat().
    const FormatOutcome outcome = world_.formatterPlan().takeFormat();
    for (const std::uint32_t percent : kProgressSteps) {
        // A callback that returns false cancels the format, even at 100 percent. The volume is
        // still untouched then, and the result is ReportsFailure whatever the plan said.
        if (!onEvent(FormatEvent::Progress, percent)) {
            onEvent(FormatEvent::Done, 0);
            return FormatOutcome::ReportsFailure;
        }
    }
    if (outcome == FormatOutcome::Formatted) {
        // Refusal() returned nothing, so letter, volume and kind all exist. A 15-byte label is cut
        // to 11 for FAT32.
        formatVolume(*world_.findVolume(*letter), std::string(kind->name),
                     request.label.substr(0, kind->labelLimit));
        world_.systemDialogs().raiseAfterFormat();
    }
    // NeverDone leaves the caller without a Done event; otherwise 1 reports success and 0 failure.
    if (outcome != FormatOutcome::NeverDone) {
        onEvent(FormatEvent::Done, outcome == FormatOutcome::Formatted ? 1 : 0);
    }
    return outcome;
}

void SimFormatter::formatVolume(const VolumeEntry& volume, const std::string& fileSystem,
                                const std::string& label) {
    auto& volumes = world_.partitionVolumes();
    volumes.format(volume, fileSystem, label);
    // Read after format(), so the boot sector gets the new serial number.
    const VolumeContent content = volumes.content(volume);
    volume.bridge->inspect([&](BridgeState& state) {
        SimDrive* drive = state.drive(volume.onSlave);
        // An ATAPI drive, or one built without an image path, has no disk to write to.
        if (drive != nullptr && drive->disk() != nullptr) {
            drive->disk()->write(content.extent.offset,
                                 BootSectorOf(*KindNamed(fileSystem), content.serialNumber,
                                              drive->spec().sectorSize));
        }
    });
}

}  // namespace sim
