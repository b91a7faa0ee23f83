#include "disk/folder_compare.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "disk/volume_paths.h"
#include "platform/platform.h"

namespace disk {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 4> kPassedOver = {".", "..", "System Volume Information",
                                                         "RECYCLER"};

using platform::host::FolderEntry;
using platform::host::HostFolder;

// Where one side of an entry is looked up: by its name in a folder the walk
// holds open, or else by its whole path text as ResolveHostPath resolves it.
struct EntrySide {
    std::string_view text;  // as the messages show it
    const HostFolder* folder = nullptr;
    const char* name = nullptr;  // the entry's name in folder
};

// '\' and ':' mean a separator and a drive in a path text, so a name that
// holds them resolves as its text says, not as one part of the folder.
bool InFolder(const EntrySide& side) {
    return side.folder != nullptr && side.folder->isOpen() &&
           std::string_view(side.name).find_first_of("\\:") == std::string_view::npos;
}

// The last part of a path, as path::filename() gives it, without parsing
// the path into its parts again.
std::string_view NameOf(const fs::path& path) {
    const std::string_view text = path.native();
    const std::size_t slash = text.find_last_of('/');
    return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

// One side looked up once; Missing when its text did not resolve or the
// look-up failed. name is the last part of the host path it reached.
struct LookedUp {
    LookedUp(const EntrySide& side, bool openForReading) {
        if (InFolder(side)) {
            name = side.name;
            file.emplace(*side.folder, side.name, openForReading);
            return;
        }
        path = ResolveHostPath(side.text);
        if (path) {
            name = NameOf(*path);
            file.emplace(*path, openForReading);
        }
    }
    LookedUp(const LookedUp&) = delete;
    LookedUp& operator=(const LookedUp&) = delete;

    PathKind kind() const { return file ? file->facts().kind : PathKind::Missing; }
    const PathFacts& facts() const { return file->facts(); }

    std::optional<fs::path> path;
    std::string_view name;
    std::optional<ComparedFile> file;
};

bool FolderExists(std::string_view text) {
    return LookedUp(EntrySide{text}, false).kind() == PathKind::Folder;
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
std::optional<std::string_view> FirstDifference(const EntrySide& master, const EntrySide& copy,
                                                bool advanced, CompareBuffers& buffers) {
    const LookedUp copyFile(copy, advanced);
    if (copyFile.kind() == PathKind::Missing || copyFile.kind() == PathKind::Folder) {
        return kCopyMissingText;
    }
    const LookedUp masterFile(master, advanced);
    if (masterFile.kind() != PathKind::File || copyFile.kind() != PathKind::File) {
        return "";
    }
    if (masterFile.name != copyFile.name) {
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
bool EntryMatches(EntrySide master, EntrySide copy, bool advanced, CompareBuffers& buffers) {
    master.text = WithoutSeparator(master.text);
    copy.text = WithoutSeparator(copy.text);
    const auto difference = FirstDifference(master, copy, advanced, buffers);
    if (!difference) {
        return true;
    }
    ShowFailure(std::string(copy.text).append(*difference));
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
bool TooLong(const std::string& master, std::string_view name) {
    ShowFailure(std::string(master).append(name).append(kPathTooLongText));
    return false;
}

// One walk of CompareFolderTree, down every folder it enters. master and
// copy are the path texts of the folder or entry at hand: a name is added
// on the way down and cut off again after it, so no entry builds texts of
// its own.
struct Walk {
    bool compare = false;
    records::ProductionSettings& settings;
    CompareBuffers buffers;
    std::string master;
    std::string copy;
};

// The folders of both sides the walk is in: the master's listed, the
// copy's (with compare) open for look-ups.
struct WalkedFolders {
    HostFolder& master;
    const HostFolder* copy;
};

bool WalkTree(Walk& walk);

// One entry of a folder walk, its name added to the walk's texts; false
// ends the walk.
bool WalkEntry(const FolderEntry& entry, const WalkedFolders& folders, Walk& walk) {
    const std::string_view name = entry.name;
    if (entry.folder && IsPassedOver(name)) {
        return true;
    }
    ++(entry.folder ? walk.settings.expectedFolderCount : walk.settings.expectedFileCount);
    if (!JoinFits(walk.master, name) || !JoinFits(walk.copy, name)) {
        return TooLong(walk.master, name);
    }
    if (!entry.folder && !walk.compare) {
        return true;
    }
    walk.master.append(name);
    walk.copy.append(name);
    if (entry.folder) {
        return WalkTree(walk);
    }
    return EntryMatches(EntrySide{walk.master, &folders.master, entry.name},
                        EntrySide{walk.copy, folders.copy, entry.name},
                        walk.settings.bAdvenceCompare != 0, walk.buffers);
}

// The entries of the master's folder; a folder that cannot be listed
// counts as empty.
bool WalkEntries(const WalkedFolders& folders, Walk& walk) {
    const std::size_t masterChars = walk.master.size();
    const std::size_t copyChars = walk.copy.size();
    for (auto entry = folders.master.Next(); entry; entry = folders.master.Next()) {
        const bool goOn = WalkEntry(*entry, folders, walk);
        walk.master.resize(masterChars);
        walk.copy.resize(copyChars);
        if (!goOn) {
            return false;
        }
    }
    return true;
}

// The copy's folder is opened for look-ups only; when its text does not
// resolve or it does not open, each file resolves by its own text.
bool WalkFolder(Walk& walk) {
    const auto path = ResolveHostPath(walk.master);
    if (!path) {
        return false;
    }
    HostFolder master(*path, HostFolder::Use::List);
    std::optional<HostFolder> copy;
    if (const auto copyPath = walk.compare ? ResolveHostPath(walk.copy) : std::nullopt) {
        copy.emplace(*copyPath, HostFolder::Use::LookUp);
    }
    return WalkEntries(WalkedFolders{master, copy ? &*copy : nullptr}, walk);
}

bool WalkTree(Walk& walk) {
    if (!FolderExists(walk.master) || (walk.compare && !FolderExists(walk.copy))) {
        return false;
    }
    AddSeparator(walk.master);
    if (walk.compare) {
        AddSeparator(walk.copy);
    }
    return WalkFolder(walk);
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
    Walk walk{compare != 0, settings, {}, master, copy};
    return WalkTree(walk) ? 1 : 0;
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
    return EntryMatches(EntrySide{masterFile}, EntrySide{copyFile}, advanced, buffers) ? 1 : 0;
}

int CompareFileContent(const char* masterFile, const char* copyFile) {
    if (masterFile == nullptr || copyFile == nullptr) {
        return 0;
    }
    const LookedUp master(EntrySide{masterFile}, true);
    const LookedUp copy(EntrySide{copyFile}, true);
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
