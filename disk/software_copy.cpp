/*
 * Copies a folder tree or a single file into a folder that exists or is made first.
 * CopySoftwareImage sees to the destination folder and hands over to CopyFilesShell, which tells
 * by the end of the source text whether to copy a folder's contents or one named entry. CopyEntry
 * and CopyContents then call each other down the tree, carrying the paths as text beside the host
 * paths. A failure ends the walk and leaves what was already copied in place.
 */
#include "disk/software_copy.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "disk/volume_paths.h"

namespace disk {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEveryEntry = "*.*";

bool IsFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// One file, replacing what is there (a read-only copy included), with the
// source's last-write time.
bool CopyOneFile(const fs::path& from, const fs::path& to) {
    std::error_code error;
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, error)) {
        // An existing file that refuses overwriting is removed and the copy made afresh. The
        // result of the removal needs no check, since this second copy_file fails if the file is
        // still there.
        fs::remove(to, error);
        if (!fs::copy_file(from, to, error)) {
            return false;
        }
    }
    const auto written = fs::last_write_time(from, error);
    if (!error) {
        fs::last_write_time(to, written, error);
    }
    // A time that cannot be read or set makes the copy count as failed, although the content is
    // already in place.
    return !error;
}

bool MakeFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directory(folder, error);
    // create_directory also returns false for a folder that was there before, so what counts is
    // whether a folder stands there now.
    return IsFolder(folder);
}

// What a folder holds into another; sourceText and destinationText (each
// ending in a separator) bound the joined names.
bool CopyContents(const fs::path& from, const fs::path& to, const std::string& sourceText,
                  const std::string& destinationText);

bool CopyEntry(const fs::directory_entry& entry, const fs::path& to, const std::string& sourceText,
               const std::string& destinationText) {
    const std::string name = entry.path().filename().string();
    // The joined texts serve to check the names and to lead the next level down; the copying
    // itself uses the host paths. A refused name ends the copy before anything is made for this
    // entry.
    const auto sourceJoined = JoinPath(sourceText, name);
    const auto destinationJoined = JoinPath(destinationText, name);
    if (!sourceJoined || !destinationJoined) {
        return false;
    }
    const fs::path target = to / name;
    if (!IsFolder(entry.path())) {
        return CopyOneFile(entry.path(), target);
    }
    return MakeFolder(target) && CopyContents(entry.path(), target, WithSeparator(*sourceJoined),
                                              WithSeparator(*destinationJoined));
}

bool CopyContents(const fs::path& from, const fs::path& to, const std::string& sourceText,
                  const std::string& destinationText) {
    std::error_code error;
    fs::directory_iterator entries(from, error);
    if (error) {
        return false;
    }
    for (const auto& entry : entries) {
        if (!CopyEntry(entry, to, sourceText, destinationText)) {
            return false;
        }
    }
    return true;
}

bool EndsWithEveryEntry(std::string_view text) {
    // The size is tested first because the subtraction is unsigned and would wrap for a shorter
    // text.
    return text.size() >= kEveryEntry.size() &&
           text.substr(text.size() - kEveryEntry.size()) == kEveryEntry;
}

}  // namespace

std::optional<std::string> SoftwareDestination(char letter, const char* swDstFolder) {
    const std::string_view folder = swDstFolder != nullptr ? swDstFolder : "";
    if (!IsVolumeFolder(folder)) {
        return std::nullopt;
    }
    std::string destination{letter, ':', '\\'};
    destination += folder;
    // Judged on the finished text, so the three characters of "E:\" count towards kMaxPathChars
    // too.
    if (destination.size() > kMaxPathChars || !IsStationPath(destination)) {
        return std::nullopt;
    }
    return destination;
}

int CopySoftwareImage(const char* source, const char* destination) {
    if (source == nullptr || destination == nullptr || !IsStationPath(destination)) {
        return 0;
    }
    const auto folder = ResolveHostPath(destination);
    if (!folder) {
        return 0;
    }
    // The single folder is tried first, then the whole chain of parents. Success is judged by the
    // folder being there, not by the error code.
    if (!IsFolder(*folder) && !MakeFolder(*folder)) {
        std::error_code error;
        fs::create_directories(*folder, error);
        if (!IsFolder(*folder)) {
            return 0;
        }
    }
    return CopyFilesShell(source, destination);
}

int CopyFilesShell(const char* source, const char* destination) {
    if (source == nullptr || destination == nullptr) {
        return 0;
    }
    const auto to = ResolveHostPath(destination);
    if (!to || !IsFolder(*to)) {
        return 0;
    }
    const std::string destinationText = WithSeparator(destination);
    std::string_view sourceText = source;
    if (EndsWithEveryEntry(sourceText)) {
        // "D:\Image\*.*" becomes "D:\Image\", and its entries land directly in the destination
        // with no "Image" folder around them.
        sourceText.remove_suffix(kEveryEntry.size());
        const auto from = ResolveHostPath(sourceText);
        return from && IsFolder(*from) &&
                       CopyContents(*from, *to, WithSeparator(sourceText), destinationText)
                   ? 1
                   : 0;
    }
    // One folder or file, copied under its own name.
    sourceText = WithoutSeparator(sourceText);
    const auto from = ResolveHostPath(sourceText);
    std::error_code error;
    if (!from || !fs::exists(*from, error)) {
        return 0;
    }
    // "D:\Image" gives the parent "D:\". Without a separator find_last_of returns npos, and adding
    // 1 wraps it to 0, so the parent text is empty.
    const std::string parentText(sourceText.substr(0, sourceText.find_last_of("\\/") + 1));
    return CopyEntry(fs::directory_entry(*from, error), *to, parentText, destinationText) ? 1 : 0;
}

}  // namespace disk
