// Uncached host files: the real calls on a temporary folder,
// with a wrapper that refuses O_DIRECT or cuts transfers short.
#include "platform/host/uncached_file.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::UncachedOpen;

// One MiB is 256 blocks of 4096 bytes. aligned_alloc wants a size that is a multiple of its
// alignment, and a direct transfer wants a whole number of blocks, so keep it a multiple of 4096.
constexpr std::size_t kBytes = 1 << 20;

// Memory from aligned_alloc goes back through free; the delete that unique_ptr uses by default
// would be undefined behaviour.
struct AlignedFree {
    void operator()(std::uint8_t* block) const { std::free(block); }
};
using AlignedBlock = std::unique_ptr<std::uint8_t, AlignedFree>;

AlignedBlock Block(std::uint8_t fill) {
    AlignedBlock block(static_cast<std::uint8_t*>(std::aligned_alloc(4096, kBytes)));
    std::memset(block.get(), fill, kBytes);
    return block;
}

class UncachedFile : public ::testing::Test {
  protected:
    // The wrappers capture this and read the flags below at call time, so a test can set
    // refuseDirect or failReopen after construction, as long as it does so before it opens a file.
    UncachedFile() {
        folder =
            fs::temp_directory_path() / ("qz_uncached_" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        calls = host::RealSystemCalls();
        // The real call is copied out before the entry is replaced; a wrapper that went through
        // calls.open would call itself without end.
        const auto realOpen = calls.open;
        calls.open = [this, realOpen](const char* path, int flags, unsigned mode) {
            openFlags.push_back(flags);
            // EINVAL is how Linux refuses O_DIRECT on a file system that lacks it.
            if (refuseDirect && (flags & O_DIRECT) != 0) {
                errno = EINVAL;
                return -1;
            }
            // An open without O_CREAT counts as the reopen, so the creating open before it still
            // succeeds. A ReadExisting open would fail here too.
            if (failReopen && (flags & O_CREAT) == 0) {
                errno = EACCES;
                return -1;
            }
            return realOpen(path, flags, mode);
        };
        const auto realFsync = calls.fsync;
        calls.fsync = [this, realFsync](int fd) {
            ++syncs;
            return realFsync(fd);
        };
    }
    ~UncachedFile() override { fs::remove_all(folder); }

    fs::path file() { return folder / "test.bin"; }

    fs::path folder;
    host::SystemCalls calls;
    // The flags of the opens in call order. They are recorded before a refusal, so failed attempts
    // are in the list as well.
    std::vector<int> openFlags;
    bool refuseDirect = false;
    bool failReopen = false;
    int syncs = 0;
};

TEST_F(UncachedFile, WritesAndReadsBackPastTheCacheWhereTheFileSystemAllows) {
    const auto data = Block(0x5A);
    auto writer = host::OpenUncachedFile(calls, file(), UncachedOpen::CreateNew);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->write(data.get(), kBytes), kBytes);
    EXPECT_EQ(writer->write(data.get(), kBytes), kBytes);
    EXPECT_TRUE(writer->finish());
    // Whether O_DIRECT works depends on the file system under the temporary folder, so the test
    // asks and adapts its sync count below.
    const bool direct = writer->bypassesCache();
    writer.reset();
    EXPECT_EQ(fs::file_size(file()), 2 * kBytes);
    // Made exclusively without O_DIRECT, then reopened with it.
    ASSERT_GE(openFlags.size(), 2u);
    // The mask also holds O_DIRECT, so equality proves that it was absent from the creating open.
    EXPECT_EQ(openFlags[0] & (O_CREAT | O_EXCL | O_DIRECT), O_CREAT | O_EXCL);
    EXPECT_NE(openFlags[1] & O_DIRECT, 0);
    // A direct writer needs no fsync. A buffered one gets a single fsync from finish(), however
    // many writes came before.
    EXPECT_EQ(syncs, direct ? 0 : 1);

    auto reader = host::OpenUncachedFile(calls, file(), UncachedOpen::ReadExisting);
    ASSERT_TRUE(reader);
    const auto back = Block(0);
    EXPECT_EQ(reader->read(back.get(), kBytes), kBytes);
    EXPECT_EQ(std::memcmp(back.get(), data.get(), kBytes), 0);
    // Reads move forward through the file: two take up the 2 MiB written above, and the third
    // finds nothing left.
    EXPECT_EQ(reader->read(back.get(), kBytes), kBytes);
    EXPECT_EQ(reader->read(back.get(), kBytes), 0u);  // the end of the file
}

TEST_F(UncachedFile, FallsBackToABufferedFileThatFinishSyncs) {
    refuseDirect = true;
    const auto data = Block(0x11);
    auto writer = host::OpenUncachedFile(calls, file(), UncachedOpen::CreateNew);
    ASSERT_TRUE(writer);
    EXPECT_FALSE(writer->bypassesCache());
    EXPECT_EQ(writer->write(data.get(), kBytes), kBytes);
    EXPECT_EQ(syncs, 0);
    EXPECT_TRUE(writer->finish());
    EXPECT_EQ(syncs, 1);
    writer.reset();
    auto reader = host::OpenUncachedFile(calls, file(), UncachedOpen::ReadExisting);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->bypassesCache());
}

TEST_F(UncachedFile, RefusesWhatAnUnbufferedFileRefuses) {
    std::ofstream(file()) << "already here";
    EXPECT_FALSE(host::OpenUncachedFile(calls, file(), UncachedOpen::CreateNew));
    // The 12 characters of "already here" are still there, so the refused CreateNew has not
    // truncated the file.
    EXPECT_EQ(fs::file_size(file()), 12u);
    EXPECT_FALSE(host::OpenUncachedFile(calls, folder / "none", UncachedOpen::ReadExisting));

    fs::remove(file());
    auto writer = host::OpenUncachedFile(calls, file(), UncachedOpen::CreateNew);
    ASSERT_TRUE(writer);
    const auto data = Block(0x22);
    // The block starts on a 4096-byte boundary, so adding 512 breaks the address rule while the
    // length stays valid. The next line does the reverse.
    EXPECT_EQ(writer->write(data.get() + 512, 4096), 0u);  // not on a 4096-byte boundary
    EXPECT_EQ(writer->write(data.get(), 1000), 0u);        // not a multiple of it
    // The refused writes have not spoiled the writer: a valid one still goes through.
    EXPECT_EQ(writer->write(data.get(), 4096), 4096u);
}

// The first open has already created the file when the second fails, so the failed call has to
// remove it again. Otherwise a retry with CreateNew would be refused.
TEST_F(UncachedFile, AFailedReopenLeavesNoNewFile) {
    failReopen = true;
    EXPECT_FALSE(host::OpenUncachedFile(calls, file(), UncachedOpen::CreateNew));
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(UncachedFile, GathersShortTransfersAndRetriesInterruptions) {
    const auto realWrite = calls.pwrite;
    int step = 0;
    // The first call is interrupted and the second writes 8192 of the 1048576 bytes, which leaves
    // 1040384 for the calls after it. 8192 is a multiple of 4096, so the rest stays aligned for a
    // direct file.
    calls.pwrite = [&](int fd, const void* buffer, std::size_t length,
                       std::int64_t offset) -> long {
        switch (step++) {
            case 0:
                errno = EINTR;
                return -1;
            case 1:
                return realWrite(fd, buffer, 8192, offset);
            default:
                return realWrite(fd, buffer, length, offset);
        }
    };
    auto writer = host::OpenUncachedFile(calls, file(), UncachedOpen::CreateNew);
    ASSERT_TRUE(writer);
    const auto data = Block(0x33);
    EXPECT_EQ(writer->write(data.get(), kBytes), kBytes);
    writer.reset();
    EXPECT_EQ(fs::file_size(file()), kBytes);

    // Unlike EINTR, a full disk is a final error: the write reports 0 bytes.
    calls.pwrite = [](int, const void*, std::size_t, std::int64_t) -> long {
        errno = ENOSPC;
        return -1;
    };
    fs::remove(file());
    writer = host::OpenUncachedFile(calls, file(), UncachedOpen::CreateNew);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->write(data.get(), kBytes), 0u);
}

}  // namespace
