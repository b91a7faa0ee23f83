#pragma once
// A host file looked up once, links followed, and opened for reading when
// its bytes are wanted: by its path, or by its name in a folder already
// open (host_folder.h). An opened file tells its facts itself, which spares
// the system a second walk of the path; one that does not open (a folder
// without read permission, say) is looked up by name. Pipes are opened
// without waiting for a writer.
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace platform::host {

class HostFolder;

enum class FileKind { Missing, Folder, File, Other };  // Other: a device, a pipe, ...

struct FileFacts {
    FileKind kind = FileKind::Missing;
    std::uint64_t size = 0;
    // The last write, UTC, since the epoch.
    std::int64_t writtenSeconds = 0;
    std::int64_t writtenNanoseconds = 0;
};

class ReadOnlyFile {
  public:
    ReadOnlyFile(const std::filesystem::path& path, bool openForReading);
    // name is one part: it is looked up in folder, which must be open.
    ReadOnlyFile(const HostFolder& folder, const char* name, bool openForReading);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    const FileFacts& facts() const { return facts_; }
    bool isOpen() const { return descriptor_ >= 0; }
    // Up to length bytes; fewer only at the end of the file or on an error.
    std::size_t Read(char* buffer, std::size_t length) const;

  private:
    void LookUp(int folder, const char* name, bool openForReading);

    int descriptor_ = -1;
    FileFacts facts_;
};

}  // namespace platform::host
