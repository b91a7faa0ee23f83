#pragma once
// The format step: formats the volume of one port after the partition step
// and gives it its label. NTFS and exFAT come from the system formatter,
// FAT32 from the station's own FormatFat32. Afterwards the volume's
// information and size are read back as a last check.
//
// The system path runs under records::PortResetLock, one port at a time;
// the FAT32 path runs on all ports at once. Retries are bounded by
// records::FormatRetryCount, one second apart.
#include <array>
#include <cstdint>
#include <string_view>

namespace disk {

// Results of FormatVolume.
inline constexpr int kVolumeFormatted = 0;
inline constexpr int kVolumeFormatFailed = -1;  // no formatter, bad arguments, or every try failed
inline constexpr int kVolumeInfoUnread = -4;    // volume information after the format
inline constexpr int kVolumeSizeUnread = -5;
inline constexpr int kVolumeInfoUnreadAgain = -6;

inline constexpr std::size_t kSystemLabelLimit = 79;

// The file systems by their position in the file-system list.
struct FileSystemChoice {
    std::string_view name;  // as the system formatter takes it
    bool bySystem;          // false: the station's own FAT32 formatter
};
inline constexpr std::array<FileSystemChoice, 3> kFileSystemTable = {{
    {"NTFS", true},
    {"FAT32", false},
    {"exFAT", true},
}};

// root: "E:\" (only the letter and the colon are used); quick: 0 or 1;
// fileSystemIndex: a position in kFileSystemTable, anything else gives -1
// before any work; clusterBytes 0: the file system's default. Returns one
// of the results above.
[[nodiscard]] int FormatVolume(const char* root, int quick, const char* label, int fileSystemIndex,
                               std::uint32_t clusterBytes);

// True when the system formatter is there to format NTFS and exFAT.
[[nodiscard]] bool LoadFmifs();

}  // namespace disk
