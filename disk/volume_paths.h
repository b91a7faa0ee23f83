#pragma once
// Paths of the software copy, the folder compare and the pattern file.
//
// A text of the shape "E:\dir\file" is a station path: it names a file on
// the volume with that letter and reaches the host through
// Volumes::hostPath. Such a path never leaves its volume: a part "..", a
// second drive prefix ("E:\C:\x"), a part that starts with a separator
// ("E:\\\x" written as "E:\/x") are refused. Any other text is a path of the
// host (the software image's folder on the station's own disk), in which
// '\' counts as a separator as well.
//
// Path texts hold at most kMaxPathChars characters, and a folder joined with
// an entry name at most kMaxJoinedChars; longer ones are refused, so that a
// walk through linked folders ends.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace disk {

inline constexpr std::size_t kMaxPathChars = 259;
inline constexpr std::size_t kMaxJoinedChars = 255;

[[nodiscard]] bool IsStationPath(std::string_view text);

// A folder relative to a volume's root that stays on the volume: "" (the
// root), "SW", "SW\Sub\". Refused: "..", an absolute path ("\SW", "/SW"),
// a drive prefix ("C:SW", "C:\SW"), an empty part inside ("SW\\Sub").
[[nodiscard]] bool IsVolumeFolder(std::string_view folder);

// The host path of a station path or a host path; nullopt when the text is
// too long, a station path is refused, or its volume has no host path.
std::optional<std::filesystem::path> ResolveHostPath(std::string_view text);

// folder (which ends in a separator) followed by name; nullopt when the
// result would pass kMaxJoinedChars (JoinFits false).
std::optional<std::string> JoinPath(std::string_view folder, std::string_view name);
[[nodiscard]] bool JoinFits(std::string_view folder, std::string_view name);

[[nodiscard]] bool EndsWithSeparator(std::string_view text);
// text with a backslash added unless it ends in a separator already.
std::string WithSeparator(std::string_view text);
void AddSeparator(std::string& text);
// text without one trailing separator, when it has one.
std::string_view WithoutSeparator(std::string_view text);

}  // namespace disk
