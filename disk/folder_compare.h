#pragma once
// The folder compare: the copy on a port's volume against the software image
// it came from. Both trees must hold the same number of folders and files,
// and every file of the image must have a copy of the same name, size (all
// 64 bits) and last-write time (in the two-second steps of a DOS time), and
// with "Advance Compare" the same bytes.
//
// The walk passes over ".", "..", "System Volume Information" and
// "RECYCLER" (exact names): they are neither counted nor entered. Every
// other entry counts, hidden ones (dot files on the host) included; an
// entry that is not a folder counts as a file. A file difference shows one
// message box (caption "Fail ") and ends the walk; a missing folder or a
// count difference fails without a message; a path that grows too long
// (volume_paths.h) fails with the message " Path too long!!" after it.
#include <cstddef>
#include <cstdint>
#include <istream>

#include "disk/compared_file.h"  // kCompareBlockBytes
#include "records/production_settings.h"

namespace disk {

inline constexpr const char* kFailCaption = "Fail ";
inline constexpr const char* kCopyMissingText = " doesn't exist!!!";
inline constexpr const char* kNameDiffersText = " Name does't match!!!";
inline constexpr const char* kSizeDiffersText = " Size does't match!!";
inline constexpr const char* kTimeDiffersText = " Time does't match!!";
inline constexpr const char* kContentDiffersText = " File Content does't match!!";
inline constexpr const char* kPathTooLongText = " Path too long!!";

// Walks the master tree and adds its folders and files to the settings'
// expectedFolderCount and expectedFileCount; with compare set it checks
// every file against the same name under copy (CompareFileEntry, with the
// content when bAdvenceCompare is set). 0 when the master folder (with
// compare, also the copy folder) is missing or a check failed; a folder
// that cannot be listed counts as empty.
[[nodiscard]] int CompareFolderTree(const char* master, const char* copy, int compare,
                                    records::ProductionSettings& settings);

// 1 when the copy holds exactly the expected counts the settings carry on
// entry (the master's, counted by the run) and every master file matches
// its copy. The counters hold the last walk's counts afterwards.
[[nodiscard]] int CompareFolders(const char* master, const char* copy,
                                 records::ProductionSettings& settings);

// 1 when the copy file matches the master file; otherwise shows why and
// returns 0 once the operator pressed OK.
[[nodiscard]] int CompareFileEntry(const char* masterFile, const char* copyFile, bool advanced);

// 1 when both files exist, have the same 64-bit size and the same bytes.
[[nodiscard]] int CompareFileContent(const char* masterFile, const char* copyFile);

// The loop of the content compare over two streams of size bytes each, in
// blocks of kCompareBlockBytes. A read that brings nothing before the end,
// or fewer bytes from one stream than from the other, is a mismatch.
[[nodiscard]] bool CompareStreamContent(std::istream& master, std::istream& copy,
                                        std::uint64_t size);

}  // namespace disk
