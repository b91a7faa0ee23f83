/*
 * Looks up each compared path once through a ReadOnlyFile and turns its facts into kind, size and
 * two-second time step, so that comparing paths needs no second look-up. SameContent then feeds
 * two opened files to CompareBlocks, using the caller's buffers.
 */
#include "disk/compared_file.h"

#include <chrono>
#include <new>

namespace disk {
namespace {

using DosTimeStep = std::chrono::duration<std::int64_t, std::ratio<2>>;

PathFacts FactsOf(const platform::host::FileFacts& facts) {
    // Floor rounds towards the past even before 1970, so all steps keep one width: 5.9 s gives 2,
    // -1 s gives -1.
    const auto written = std::chrono::seconds(facts.writtenSeconds) +
                         std::chrono::nanoseconds(facts.writtenNanoseconds);
    return PathFacts{facts.kind, facts.size, std::chrono::floor<DosTimeStep>(written).count()};
}

}  // namespace

ComparedFile::ComparedFile(const std::filesystem::path& path, bool openForReading)
    : file_(path, openForReading), facts_(FactsOf(file_.facts())) {}

ComparedFile::ComparedFile(const platform::host::HostFolder& folder, const char* name,
                           bool openForReading)
    : file_(folder, name, openForReading), facts_(FactsOf(file_.facts())) {}

bool CompareBuffers::Reserve(std::size_t bytes) {
    if (bytes <= bytes_ && master_) {
        return true;
    }
    // A request of 0 still allocates one byte, because a bytes_ of 0 means failure here.
    const std::size_t wanted = std::max<std::size_t>(bytes, 1);
    master_.reset(new (std::nothrow) char[wanted]);
    copy_.reset(new (std::nothrow) char[wanted]);
    bytes_ = master_ && copy_ ? wanted : 0;
    return bytes_ != 0;
}

bool SameContent(const ComparedFile& master, const ComparedFile& copy, std::uint64_t size,
                 CompareBuffers& buffers) {
    if (!master.isOpen() || !copy.isOpen()) {
        return false;
    }
    return CompareBlocks(
        [&](bool fromMaster, char* buffer, std::size_t length) {
            return (fromMaster ? master : copy).Read(buffer, length);
        },
        size, buffers);
}

}  // namespace disk
