/*
 * Turns what the operator typed into the folder-plus-pattern text the copy works on, and that text
 * back into the folder for the compare.
 */
#include "station/software_image_path.h"

#include <filesystem>
#include <system_error>

#include "disk/volume_paths.h"

namespace station {

std::string_view FolderPart(std::string_view text) {
    const std::size_t last = text.find_last_of("\\/");
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

bool IsExistingFolder(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    const auto hostPath = disk::ResolveHostPath(text);
    std::error_code error;
    return hostPath && std::filesystem::is_directory(*hostPath, error);
}

std::string SoftwareImageFolder(std::string_view typed) {
    // "C:\img\*.*" is not itself a folder, so the part up to "img\" is taken; a bare word that is
    // no folder gives an empty text.
    return std::string(IsExistingFolder(typed) ? typed : FolderPart(typed));
}

std::string SoftwareImageSource(std::string_view typed) {
    return disk::WithSeparator(SoftwareImageFolder(typed)) + std::string(kEveryEntryPattern);
}

std::string_view MasterFolderOf(std::string_view source) {
    if (source.ends_with(kEveryEntryPattern)) {
        // Only the pattern goes and the separator stays: "C:\img\*.*" becomes "C:\img\".
        source.remove_suffix(kEveryEntryPattern.size());
    }
    return source;
}

}  // namespace station
