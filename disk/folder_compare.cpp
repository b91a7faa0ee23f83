#include "disk/folder_compare.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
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
using DosTimeStep = std::chrono::duration<std::int64_t, std::ratio<2>>;

// A file as a directory listing that leaves folders out shows it.
struct ListedFile {
    std::string name;
    std::uint64_t size = 0;
    // Two-second steps of the last-write time. Steps of the UTC time: the
    // local time a DOS time holds is off by whole minutes, so it falls into
    // the same steps.
    std::int64_t timeStep = 0;
};

std::optional<ListedFile> LookUpFile(std::string_view text) {
    const auto path = ResolveHostPath(text);
    std::error_code error;
    if (!path || fs::is_directory(*path, error)) {
        return std::nullopt;
    }
    const fs::directory_entry entry(*path, error);
    const std::uint64_t size = error ? 0 : entry.file_size(error);
    const auto written = error ? fs::file_time_type{} : entry.last_write_time(error);
    if (error) {
        return std::nullopt;
    }
    const auto system = std::chrono::file_clock::to_sys(written);
    return ListedFile{path->filename().string(), size,
                      std::chrono::floor<DosTimeStep>(system.time_since_epoch()).count()};
}

bool FolderExists(std::string_view text) {
    const auto path = ResolveHostPath(text);
    std::error_code error;
    return path && fs::is_directory(*path, error);
}

bool FileExists(std::string_view text) {
    const auto path = ResolveHostPath(text);
    std::error_code error;
    return path && fs::exists(*path, error) && !fs::is_directory(*path, error);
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
// the files match, "" when a lookup failed.
std::optional<std::string_view> FirstDifference(const std::string& master, const std::string& copy,
                                                bool advanced) {
    if (!FileExists(copy)) {
        return kCopyMissingText;
    }
    const auto masterFile = LookUpFile(master);
    const auto copyFile = LookUpFile(copy);
    if (!masterFile || !copyFile) {
        return "";
    }
    if (masterFile->name != copyFile->name) {
        return kNameDiffersText;
    }
    if (masterFile->size != copyFile->size) {
        return kSizeDiffersText;
    }
    if (masterFile->timeStep != copyFile->timeStep) {
        return kTimeDiffersText;
    }
    if (advanced && CompareFileContent(master.c_str(), copy.c_str()) == 0) {
        return kContentDiffersText;
    }
    return std::nullopt;
}

std::size_t ReadUpTo(std::istream& stream, char* buffer, std::size_t length) {
    stream.read(buffer, static_cast<std::streamsize>(length));
    return static_cast<std::size_t>(stream.gcount());
}

bool IsPassedOver(std::string_view name) {
    return std::find(kPassedOver.begin(), kPassedOver.end(), name) != kPassedOver.end();
}

// One entry of a folder walk; false ends the walk.
bool WalkEntry(const fs::directory_entry& entry, const std::string& master, const std::string& copy,
               bool compare, records::ProductionSettings& settings) {
    const std::string name = entry.path().filename().string();
    std::error_code error;
    const bool folder = entry.is_directory(error);
    if (folder && IsPassedOver(name)) {
        return true;
    }
    ++(folder ? settings.expectedFolderCount : settings.expectedFileCount);
    const auto masterJoined = JoinPath(master, name);
    const auto copyJoined = JoinPath(copy, name);
    if (!masterJoined || !copyJoined) {
        ShowFailure(master + name + kPathTooLongText);
        return false;
    }
    if (folder) {
        return CompareFolderTree(masterJoined->c_str(), copyJoined->c_str(), compare ? 1 : 0,
                                 settings) != 0;
    }
    return !compare || CompareFileEntry(masterJoined->c_str(), copyJoined->c_str(),
                                        settings.bAdvenceCompare != 0) != 0;
}

bool WalkFolder(const std::string& master, const std::string& copy, bool compare,
                records::ProductionSettings& settings) {
    const auto folder = ResolveHostPath(master);
    if (!folder) {
        return false;
    }
    std::error_code error;
    for (fs::directory_iterator it(*folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        if (!WalkEntry(*it, master, copy, compare, settings)) {
            return false;
        }
    }
    return true;  // a folder that cannot be listed counts as empty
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
    if (master == nullptr || copy == nullptr || !FolderExists(master) ||
        (compare != 0 && !FolderExists(copy))) {
        return 0;
    }
    const std::string copyFolder = compare != 0 ? WithSeparator(copy) : std::string(copy);
    return WalkFolder(WithSeparator(master), copyFolder, compare != 0, settings) ? 1 : 0;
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
    const std::string master(WithoutSeparator(masterFile));
    const std::string copy(WithoutSeparator(copyFile));
    const auto difference = FirstDifference(master, copy, advanced);
    if (!difference) {
        return 1;
    }
    ShowFailure(copy + std::string(*difference));
    return 0;
}

int CompareFileContent(const char* masterFile, const char* copyFile) {
    if (masterFile == nullptr || copyFile == nullptr || !FileExists(masterFile) ||
        !FileExists(copyFile)) {
        return 0;
    }
    const auto masterPath = ResolveHostPath(masterFile);
    const auto copyPath = ResolveHostPath(copyFile);
    std::error_code error;
    const std::uint64_t size = fs::file_size(*masterPath, error);
    if (error || fs::file_size(*copyPath, error) != size || error) {
        return 0;
    }
    std::ifstream master(*masterPath, std::ios::binary);
    std::ifstream copy(*copyPath, std::ios::binary);
    return master && copy && CompareStreamContent(master, copy, size) ? 1 : 0;
}

bool CompareStreamContent(std::istream& master, std::istream& copy, std::uint64_t size) {
    const std::size_t blockBytes =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kCompareBlockBytes));
    const std::unique_ptr<char[]> masterBlock(new (std::nothrow) char[blockBytes]());
    const std::unique_ptr<char[]> copyBlock(new (std::nothrow) char[blockBytes]());
    if (!masterBlock || !copyBlock) {
        return false;
    }
    for (std::uint64_t remaining = size; remaining > 0;) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining, blockBytes));
        const std::size_t fromMaster = ReadUpTo(master, masterBlock.get(), wanted);
        const std::size_t fromCopy = ReadUpTo(copy, copyBlock.get(), wanted);
        if (fromCopy == 0 || fromMaster != fromCopy ||
            std::memcmp(masterBlock.get(), copyBlock.get(), fromCopy) != 0) {
            return false;
        }
        remaining -= fromCopy;
    }
    return true;
}

}  // namespace disk
