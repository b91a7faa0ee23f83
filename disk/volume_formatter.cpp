/*
 * Formats one volume and tells the outcome by a result code. FormatVolume checks the table
 * position and the drive letter, then follows the table entry to the station's FAT32 formatter or
 * to the system formatter. Both ways try again after a pause, as FormatRetryCount allows, and
 * after a success end in ReadBack, which asks the volume what it now holds. The system way holds
 * PortResetLock from its first try to its return, except during pauses; the station way takes no
 * lock here.
 */
#include "disk/volume_formatter.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "disk/fat32_formatter.h"
#include "platform/debug_output.h"
#include "platform/platform.h"
#include "records/fixed_text.h"
#include "records/run_locks.h"

namespace disk {
namespace {

using platform::FormatEvent;

constexpr std::size_t kShownRootLimit = 64;

std::int32_t Retries() {
    // A negative setting counts as 0. The value is loaded at each call, so a loop that tests
    // Retries() each round follows a change made while it runs.
    return std::max<std::int32_t>(records::FormatRetryCount.load(), 0);
}

void Pause() {
    platform::current().clock().sleepMs(kFormatRetryPauseMs);
}

// The one-second pause between tries, taken with PortResetLock let go: other
// ports' restarts and formats go on meanwhile, and each call to the system
// formatter still runs alone.
void PauseUnlocked(std::unique_lock<std::mutex>& lock) {
    // The caller must own the lock, as unlock() throws otherwise. It is owned again on return, but
    // another port may have used the system formatter in between.
    lock.unlock();
    Pause();
    lock.lock();
}

// The drive letter of "X:..." in upper case; nullopt for anything else.
std::optional<char> RootLetter(std::string_view root) {
    // Only the first two characters matter: "e:" and "E:\Data" both give 'E'. The casts are needed
    // because isalpha and toupper are undefined for negative char values.
    if (root.size() < 2 || root[1] != ':' || !std::isalpha(static_cast<unsigned char>(root[0]))) {
        return std::nullopt;
    }
    return static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
}

void NoteDriveType(char letter) {
    const auto type = platform::current().volumes().driveType(letter);
    if (type != platform::DriveType::Fixed && type != platform::DriveType::Removable) {
        std::printf("Format %c: not a fixed or removable disk; formatting it all the same\n",
                    letter);
    }
}

// The last check: what the volume now says of itself.
int ReadBack(char letter) {
    auto& volumes = platform::current().volumes();
    // The information is asked for twice: here only to see that the volume answers, and again
    // below for the name and serial number to print. Each of the three questions has its own
    // result code, so the caller can tell which one failed.
    if (!volumes.volumeInformation(letter)) {
        return kVolumeInfoUnread;
    }
    const auto space = volumes.freeSpace(letter);
    if (!space) {
        std::printf("Format %c: the volume's size cannot be read\n", letter);
        return kVolumeSizeUnread;
    }
    std::printf("Format %c: %" PRIu64 " bytes in all, %" PRIu64 " bytes free\n", letter,
                space->totalBytes, space->totalFreeBytes);
    const auto info = volumes.volumeInformation(letter);
    if (!info) {
        std::printf("Format %c: the volume's information cannot be read\n", letter);
        return kVolumeInfoUnreadAgain;
    }
    // A serial number of 0x1234ABCD prints as 1234-ABCD.
    std::printf("Format %c: %s, serial number %04X-%04X\n", letter, info->fileSystemName.c_str(),
                info->serialNumber >> 16, info->serialNumber & 0xFFFF);
    return kVolumeFormatted;
}

// ---- FAT32: the station's own formatter ----

int FormatByStation(char letter, std::string_view label, std::uint32_t clusterBytes) {
    Fat32FormatParams params;
    params.clusterBytes = clusterBytes;
    records::CopyText(params.volumeLabel, label);
    // Here the setting is the total number of calls, at least one: 0 and 1 both give one call, 3
    // gives up to three. FormatBySystem counts differently and adds its retries to a first try.
    const std::int32_t calls = std::max<std::int32_t>(Retries(), 1);
    bool formatted = false;
    for (std::int32_t call = 0; call < calls && !formatted; ++call) {
        formatted = FormatFat32(letter, params) == 1;
        if (!formatted) {
            // The pause follows each failed call, the last one included.
            Pause();
        }
    }
    if (!formatted) {
        return kVolumeFormatFailed;
    }
    std::printf("Format %c: FAT32 in place\n", letter);
    return ReadBack(letter);
}

// ---- NTFS and exFAT: the system formatter ----

// Only a reported success counts: a format that never says it is done failed.
bool FormatOnce(const platform::FormatRequest& request) {
    bool done = false;
    bool succeeded = false;
    // The callback writes to this function's locals by reference, so it may be called only until
    // format() returns. If Done came more than once, the last argument would decide.
    platform::current().systemFormatter().format(
        request, [&](FormatEvent event, std::uint32_t argument) {
            if (event == FormatEvent::Progress) {
                std::printf("Format %s: %u%%\r", request.root.c_str(), argument);
            } else if (event == FormatEvent::Done) {
                done = true;
                succeeded = argument != 0;
            }
            return true;
        });
    if (!done || !succeeded) {
        std::printf("Format %s: the system formatter %s\n", request.root.c_str(),
                    done ? "reports failure" : "never reported completion");
    }
    return done && succeeded;
}

// A label that still cannot be set after the retries is let go.
void SetLabel(char letter, const std::string& label, std::unique_lock<std::mutex>& lock) {
    auto& volumes = platform::current().volumes();
    // The request already carried this label; setting it here is a separate step after the format.
    // With a setting of 2 there are up to three tries, and the format's result stays the same
    // whether or not they succeed.
    if (volumes.setLabel(letter, label).ok) {
        return;
    }
    for (std::int32_t attempt = 0; attempt < Retries(); ++attempt) {
        platform::DebugLine(std::to_string(attempt) + " Label");
        PauseUnlocked(lock);
        if (volumes.setLabel(letter, label).ok) {
            return;
        }
    }
}

int FormatBySystem(char letter, std::string_view root, const FileSystemChoice& choice, int quick,
                   std::string_view label, std::uint32_t clusterBytes) {
    // Asked before the lock is taken, so a station without the system formatter does not wait for
    // other ports.
    if (!LoadFmifs()) {
        std::printf("Format %c: no system formatter for %.*s\n", letter,
                    static_cast<int>(choice.name.size()), choice.name.data());
        return kVolumeFormatFailed;
    }
    // A unique_lock, because PauseUnlocked has to release it and take it back. It also covers the
    // label and the read-back, and every return below lets it go.
    std::unique_lock<std::mutex> lock(records::PortResetLock);
    platform::FormatRequest request;
    request.root = std::string(1, letter) + ":\\";
    request.fileSystem = std::string(choice.name);
    // A longer label is cut to kSystemLabelLimit characters, and SetLabel later uses the same cut
    // text.
    request.label = std::string(label.substr(0, kSystemLabelLimit));
    request.clusterBytes = clusterBytes;
    request.quick = quick != 0;
    NoteDriveType(letter);
    bool formatted = FormatOnce(request);
    platform::DebugLine("First Format " + std::string(root));
    // A setting of 2 allows three formats in all; 0 leaves only the first.
    for (std::int32_t retry = 0; retry < Retries() && !formatted; ++retry) {
        PauseUnlocked(lock);
        formatted = FormatOnce(request);
    }
    if (!formatted) {
        return kVolumeFormatFailed;
    }
    std::printf("Format %c: %s in place\n", letter, request.fileSystem.c_str());
    SetLabel(letter, request.label, lock);
    return ReadBack(letter);
}

}  // namespace

bool LoadFmifs() {
    // Asks the platform anew at each call and keeps no answer here.
    return platform::current().systemFormatter().available();
}

int FormatVolume(const char* root, int quick, const char* label, int fileSystemIndex,
                 std::uint32_t clusterBytes) {
    // This is the only range check before the table is indexed below. The sign is tested before
    // the cast to an unsigned type.
    if (fileSystemIndex < 0 ||
        static_cast<std::size_t>(fileSystemIndex) >= kFileSystemTable.size()) {
        std::printf("Format: no file system at position %d\n", fileSystemIndex);
        return kVolumeFormatFailed;
    }
    const std::string_view rootText = root != nullptr ? root : "";
    const auto letter = RootLetter(rootText);
    if (!letter) {
        const std::string_view shown = rootText.substr(0, kShownRootLimit);
        // The precision bounds the output, since a string_view need not end in a null; a long text
        // shows just its first 64 characters.
        std::printf("Format: \"%.*s\" names no drive\n", static_cast<int>(shown.size()),
                    shown.data());
        return kVolumeFormatFailed;
    }
    const std::string_view labelText = label != nullptr ? label : "";
    const FileSystemChoice& choice = kFileSystemTable[static_cast<std::size_t>(fileSystemIndex)];
    if (!choice.bySystem) {
        NoteDriveType(*letter);
        // The quick flag is not passed on here; it affects only the system formatter.
        return FormatByStation(*letter, labelText, clusterBytes);
    }
    return FormatBySystem(*letter, rootText, choice, quick, labelText, clusterBytes);
}

}  // namespace disk
