#pragma once
// The software image as the operator types it into SwImgPathEdit, and as
// the workers get it in SwImgPath: always the image's folder followed by
// "\*.*", so that the copy puts the folder's contents (not the folder
// itself) on every volume and the folder compare finds them there.
//
// The operator may type the folder ("C:\img"), a file in it
// ("C:\img\setup.exe") or the folder with the pattern ("C:\img\*.*"); all
// three name the same image.
#include <optional>
#include <string>
#include <string_view>

namespace station {

inline constexpr std::string_view kSoftwareImagePathError =
    "Please make sure the software image path valid!";
inline constexpr std::string_view kEveryEntryPattern = "*.*";

// Everything up to and including the last separator; empty without one.
std::string_view FolderPart(std::string_view text);

// An existing folder of the host (or of a station volume).
bool IsExistingFolder(std::string_view text);

// The folder the typed text names: the text itself when it is an existing
// folder, else its folder part.
std::string SoftwareImageFolder(std::string_view typed);

// What the workers copy: SoftwareImageFolder with a separator and "*.*".
std::string SoftwareImageSource(std::string_view typed);

// The master folder the compare walks for a source: the source without its
// trailing "*.*".
std::string_view MasterFolderOf(std::string_view source);

}  // namespace station
