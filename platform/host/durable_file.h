#pragma once
// Files whose content must survive a crash or a kill whole: a power cut or
// a killed process at any moment leaves either the old content or the new,
// never a part of the new one or none.
#include <filesystem>
#include <string_view>

namespace platform::host {

// Writes `bytes` into a new file beside `file` (same folder, so the rename
// cannot cross file systems), flushes it to the disk, renames it over
// `file` and flushes the folder. An existing file keeps its permissions; a
// link is followed, so the file it names is replaced. False, with the
// temporary file removed and `file` as it was, when any step fails.
bool ReplaceFileDurably(const std::filesystem::path& file, std::string_view bytes);

}  // namespace platform::host
