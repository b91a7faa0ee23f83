#pragma once
// The software copy: the customer's image folder, sub-folders included, into
// a folder on the port's volume, as the shell's silent copy does it (no
// window, every question answered yes, existing files replaced).
//
// On the host "every entry" means what the directory listing gives: hidden
// files (names that start with a dot) included; the host has no system
// attribute. Each file keeps its last-write time and permissions; linked
// files and folders are copied as what they point to, and a walk through
// linked folders ends where its paths grow too long (volume_paths.h).
#include <optional>
#include <string>

namespace disk {

// "%c:\%s" with the letter and SwDstFolder; nullopt when the folder would
// leave the volume (IsVolumeFolder) or the path is too long.
std::optional<std::string> SoftwareDestination(char letter, const char* swDstFolder);

// 1 when the destination folder exists or was made (as one folder, else with
// every missing parent) and CopyFilesShell succeeded. The destination must be
// a station path on a volume; anything else is refused with 0.
[[nodiscard]] int CopySoftwareImage(const char* source, const char* destination);

// Copies source into the existing destination folder: a folder followed by
// "*.*" copies what the folder holds, a folder without it the folder itself,
// a file the file. 1 when every entry was copied; the first failure ends the
// copy with 0.
[[nodiscard]] int CopyFilesShell(const char* source, const char* destination);

}  // namespace disk
