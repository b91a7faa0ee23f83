#include "disk/folder_compare.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "disk/volume_paths.h"
#include "platform/platform.h"

namespace disk {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 4> kPassedOver = {".", "..", "System Volume Information",
                                                         "RECYCLER"};

// A path text resolved and looked up once; Missing when either failed.
struct LookedUp {
    LookedUp(std::string_view text, bool openForReading) : path(ResolveHostPath(text)) {
        if (path) {
            file.emplace(*path, openForReading);
        }
    }

    PathKind kind() const { return file ? file->facts().kind : PathKind::Missing; }
    const PathFacts& facts() const { return file->facts(); }

    std::optional<fs::path> path;
    std::optional<ComparedFile> file;
};

bool FolderExists(std::string_view text) {
    return LookedUp(text, false).kind() == PathKind::Folder;
}

// The last part of a path, as path::filename() gives it, without parsing
// the path into its parts again.
std::string_view NameOf(const fs::path& path) {
    const std::string_view text = path.native();
    const std::size_t slash = text.find_last_of('/');
    return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

void ShowFailure(const std::string& text) {
    platform::MessageRequest request;
    request.text = text;
    request.caption = kFailCaption;
    request.buttons = platform::MessageButtons::Ok;
    request.hasOwner = false;
    platform::current().dialogs().messageBox(request);
}

// What to say after the copy path about the first difference; nullopt when
// the files match, "" when either is no plain file or its look-up failed.
// Each side is looked up once; with advanced, its open file is read as well.
std::optional<std::string_view> FirstDifference(std::string_view master, std::string_view copy,
                                                bool advanced, CompareBuffers& buffers) {
    const LookedUp copyFile(copy, advanced);
    if (copyFile.kind() == PathKind::Missing || copyFile.kind() == PathKind::Folder) {
        return kCopyMissingText;
    }
    const LookedUp masterFile(master, advanced);
    if (masterFile.kind() != PathKind::File || copyFile.kind() != PathKind::File) {
        return "";
    }
    if (NameOf(*masterFile.path) != NameOf(*copyFile.path)) {
        return kNameDiffersText;
    }
    const PathFacts& masterFacts = masterFile.facts();
    if (masterFacts.size != copyFile.facts().size) {
        return kSizeDiffersText;
    }
    if (masterFacts.timeStep != copyFile.facts().timeStep) {
        return kTimeDiffersText;
    }
    if (advanced && !SameContent(*masterFile.file, *copyFile.file, masterFacts.size, buffers)) {
        return kContentDiffersText;
    }
    return std::nullopt;
}

// CompareFileEntry with the walk's buffers.
bool EntryMatches(std::string_view masterFile, std::string_view copyFile, bool advanced,
                  CompareBuffers& buffers) {
    const std::string_view copy = WithoutSeparator(copyFile);
    const auto difference = FirstDifference(WithoutSeparator(masterFile), copy, advanced, buffers);
    if (!difference) {
        return true;
    }
    ShowFailure(std::string(copy).append(*difference));
    return false;
}

std::size_t ReadUpTo(std::istream& stream, char* buffer, std::size_t length) {
    stream.read(buffer, static_cast<std::streamsize>(length));
    return static_cast<std::size_t>(stream.gcount());
}

bool IsPassedOver(std::string_view name) {
    return std::find(kPassedOver.begin(), kPassedOver.end(), name) != kPassedOver.end();
}

// Ends the walk at a joined path that would be too long.
bool TooLong(const std::string& master, const std::string& name) {
    ShowFailure(master + name + kPathTooLongText);
    return false;
}

// One walk of CompareFolderTree, down every folder it enters.
struct Walk {
    bool compare = false;
    records::ProductionSettings& settings;
    CompareBuffers buffers;
};

bool WalkTree(const std::string& master, const std::string& copy, Walk& walk);

// One entry of a folder walk; false ends the walk.
bool WalkEntry(const fs::directory_entry& entry, const std::string& master, const std::string& copy,
               Walk& walk) {
    const std::string name(NameOf(entry.path()));
    std::error_code error;
    const bool folder = entry.is_directory(error);
    if (folder && IsPassedOver(name)) {
        return true;
    }
    ++(folder ? walk.settings.expectedFolderCount : walk.settings.expectedFileCount);
    if (!folder && !walk.compare) {
        return (JoinFits(master, name) && JoinFits(copy, name)) || TooLong(master, name);
    }
    const auto masterJoined = JoinPath(master, name);
    const auto copyJoined = JoinPath(copy, name);
    if (!masterJoined || !copyJoined) {
        return TooLong(master, name);
    }
    if (folder) {
        return WalkTree(*masterJoined, *copyJoined, walk);
    }
    return !walk.compare || EntryMatches(*masterJoined, *copyJoined,
                                         walk.settings.bAdvenceCompare != 0, walk.buffers);
}

bool WalkFolder(const std::string& master, const std::string& copy, Walk& walk) {
    const auto folder = ResolveHostPath(master);
    if (!folder) {
        return false;
    }
    std::error_code error;
    for (fs::directory_iterator it(*folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        if (!WalkEntry(*it, master, copy, walk)) {
            return false;
        }
    }
    return true;  // a folder that cannot be listed counts as empty
}

bool WalkTree(const std::string& master, const std::string& copy, Walk& walk) {
    if (!FolderExists(master) || (walk.compare && !FolderExists(copy))) {
        return false;
    }
    const std::string copyFolder = walk.compare ? WithSeparator(copy) : copy;
    return WalkFolder(WithSeparator(master), copyFolder, walk);
}

bool CountsEqual(const records::ProductionSettings& settings, std::int32_t folders,
                 std::int32_t files) {
    return settings.expectedFolderCount == folders && settings.expectedFileCount == files;
}

void ClearCounts(records::ProductionSettings& settings) {
    settings.expectedFolderCount = 0;
    settings.expectedFileCount = 0;
}

}  // namespace

int CompareFolderTree(const char* master, const char* copy, int compare,
                      records::ProductionSettings& settings) {
    if (master == nullptr || copy == nullptr) {
        return 0;
    }
    Walk walk{compare != 0, settings, {}};
    return WalkTree(master, copy, walk) ? 1 : 0;
}

int CompareFolders(const char* master, const char* copy, records::ProductionSettings& settings) {
    const std::int32_t folders = settings.expectedFolderCount;
    const std::int32_t files = settings.expectedFileCount;
    if (master == nullptr || copy == nullptr || !FolderExists(master) || !FolderExists(copy)) {
        return 0;
    }
    ClearCounts(settings);
    if (CompareFolderTree(copy, "", 0, settings) == 0) {
        return 0;
    }
    const bool copyCounted = CountsEqual(settings, folders, files);
    ClearCounts(settings);
    if (!copyCounted || CompareFolderTree(master, copy, 1, settings) == 0) {
        return 0;  // a count difference fails without a message
    }
    return CountsEqual(settings, folders, files) ? 1 : 0;
}

int CompareFileEntry(const char* masterFile, const char* copyFile, bool advanced) {
    if (masterFile == nullptr || copyFile == nullptr) {
        return 0;
    }
    CompareBuffers buffers;
    return EntryMatches(masterFile, copyFile, advanced, buffers) ? 1 : 0;
}

int CompareFileContent(const char* masterFile, const char* copyFile) {
    if (masterFile == nullptr || copyFile == nullptr) {
        return 0;
    }
    const LookedUp master(masterFile, true);
    const LookedUp copy(copyFile, true);
    if (master.kind() != PathKind::File || copy.kind() != PathKind::File ||
        master.facts().size != copy.facts().size) {
        return 0;
    }
    CompareBuffers buffers;
    return SameContent(*master.file, *copy.file, master.facts().size, buffers) ? 1 : 0;
}

bool CompareStreamContent(std::istream& master, std::istream& copy, std::uint64_t size) {
    CompareBuffers buffers;
    return CompareBlocks(
        [&](bool fromMaster, char* buffer, std::size_t length) {
            return ReadUpTo(fromMaster ? master : copy, buffer, length);
        },
        size, buffers);
}

}  // namespace disk
