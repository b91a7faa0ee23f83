#include "disk/rw_speed_test.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "base/padded_buffer.h"
#include "bridge/standard_commands.h"
#include "disk/rw_pattern_file.h"
#include "platform/platform.h"

namespace disk {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kBlockMiB = kRwBlockBytes / kMiB;
constexpr const char* kTestFileTemplate = "c:\\targetTestFile.mas";
constexpr const char* kVolumePathTemplate = "\\\\.\\c:";
constexpr std::size_t kVolumePathLetter = 4;

static_assert(kRwBlockBytes % kRwPatternBytes == 0);
static_assert((kMaxRwTestMB + kBlockMiB - 1) / kBlockMiB * kBlockMiB * kMiB <= 0x7FFFFFFF);

struct TestNames {
    std::string file;    // "E:\targetTestFile.mas"
    std::string volume;  // "\\.\E:", for the cache flush
};

TestNames NamesFor(char letter) {
    TestNames names{kTestFileTemplate, kVolumePathTemplate};
    names.file[0] = letter;
    names.volume[kVolumePathLetter] = letter;
    return names;
}

void ShowRwMessage(const char* text) {
    platform::MessageRequest request;
    request.text = text;
    request.caption = kRwMessageCaption;
    platform::current().dialogs().messageBox(request);
}

bool Exists(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::exists(file, error);
}

// MiB per second; a time of 0 ticks counts as one.
float Speed(std::uint64_t bytes, std::uint64_t ticks, std::uint64_t frequency) {
    const long double seconds =
        static_cast<long double>(ticks == 0 ? 1 : ticks) / static_cast<long double>(frequency);
    return static_cast<float>(static_cast<long double>(bytes) / kMiB / seconds);
}

void FillWithPattern(std::uint8_t* block) {
    for (std::size_t offset = 0; offset < kRwBlockBytes; offset += kRwPatternBytes) {
        std::memcpy(block + offset, RwPatternBuffers.bytes.data(), kRwPatternBytes);
    }
}

bool MatchesPattern(const std::uint8_t* block) {
    for (std::size_t offset = 0; offset < kRwBlockBytes; offset += kRwPatternBytes) {
        if (std::memcmp(block + offset, RwPatternBuffers.bytes.data(), kRwPatternBytes) != 0) {
            return false;
        }
    }
    return true;
}

// The ticks the writes took, including the sync of a buffered file; nullopt
// when a write moved less than a block.
std::optional<std::uint64_t> TimedWrites(platform::UncachedFile& file, const std::uint8_t* block,
                                         std::uint64_t blocks) {
    auto& clock = platform::current().clock();
    const std::uint64_t start = clock.performanceCounter();
    for (std::uint64_t i = 0; i < blocks; ++i) {
        if (file.write(block, kRwBlockBytes) != kRwBlockBytes) {
            return std::nullopt;
        }
    }
    if (!file.finish()) {
        return std::nullopt;
    }
    return clock.performanceCounter() - start;
}

struct ReadBack {
    std::optional<std::uint64_t> ticks;  // nullopt: a read moved less than a block
    bool matched = true;
};

// Each read is timed on its own, so that comparing it stays outside.
ReadBack TimedReads(platform::UncachedFile& file, std::uint8_t* block, std::uint64_t blocks) {
    auto& clock = platform::current().clock();
    ReadBack result{std::uint64_t{0}, true};
    for (std::uint64_t i = 0; i < blocks; ++i) {
        const std::uint64_t start = clock.performanceCounter();
        const std::size_t moved = file.read(block, kRwBlockBytes);
        *result.ticks += clock.performanceCounter() - start;
        if (moved != kRwBlockBytes) {
            result.ticks.reset();
            return result;
        }
        result.matched = result.matched && MatchesPattern(block);
    }
    return result;
}

void RemoveAndFlush(const std::filesystem::path& file, const std::string& volumePath) {
    std::error_code ignored;
    std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove(file, ignored);
    (void)bridge::FlushCacheExt(volumePath.c_str());  // best effort; the pass is judged already
}

// Removes the test file; false when it is still there afterwards.
bool RemoveTestFile(const std::filesystem::path& file, const std::string& volumePath) {
    if (!Exists(file)) {
        ShowRwMessage(kRwFileDisappearedText);
        return true;
    }
    RemoveAndFlush(file, volumePath);
    if (Exists(file)) {
        RemoveAndFlush(file, volumePath);
    }
    if (Exists(file)) {
        ShowRwMessage(kRwDeleteFailText);
        return false;
    }
    return true;
}

// The refusals that leave the volume untouched; true when the test may run.
bool Runnable(std::int32_t sizeMB) {
    if (sizeMB < kMinRwTestMB || sizeMB > kMaxRwTestMB) {
        ShowRwMessage(kRwSizeRefusedText);
        return false;
    }
    if (RwPatternBuffers.storedBytes.load() <= 0) {
        ShowRwMessage(kRwPatternMissingText);
        return false;
    }
    return true;
}

std::uint64_t BlocksFor(std::int32_t sizeMB) {
    return (static_cast<std::uint64_t>(sizeMB) + kBlockMiB - 1) / kBlockMiB;
}

void RemoveIfPresent(const std::filesystem::path& file) {
    if (Exists(file)) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
}

struct Speeds {
    float read = 0.0f;
    float write = 0.0f;
};

enum class Passes { Passed, Failed, ReadOpenFailed };

// Both passes over the test file, which the caller has just created as
// writer. Each speed is set once its direction completed.
Passes WriteAndReadBack(std::unique_ptr<platform::UncachedFile> writer,
                        const std::filesystem::path& file, std::uint64_t blocks, Speeds& speeds) {
    // A block of its own for reading, so that what is compared is what came
    // back from the disk, never what was written.
    base::PaddedBuffer block(kRwBlockBytes, platform::kUncachedAlignment);
    base::PaddedBuffer readBlock(kRwBlockBytes, platform::kUncachedAlignment);
    if (!block.valid() || !readBlock.valid()) {
        return Passes::Failed;
    }
    FillWithPattern(block.data());
    const std::uint64_t frequency = platform::current().clock().performanceFrequency();
    const auto writeTicks = TimedWrites(*writer, block.data(), blocks);
    writer.reset();
    if (!writeTicks) {
        return Passes::Failed;
    }
    speeds.write = Speed(blocks * kRwBlockBytes, *writeTicks, frequency);
    auto reader =
        platform::current().volumes().openUncached(file, platform::UncachedOpen::ReadExisting);
    if (!reader) {
        return Passes::ReadOpenFailed;
    }
    const ReadBack back = TimedReads(*reader, readBlock.data(), blocks);
    if (!back.ticks) {
        return Passes::Failed;
    }
    speeds.read = Speed(blocks * kRwBlockBytes, *back.ticks, frequency);
    return back.matched ? Passes::Passed : Passes::Failed;
}

}  // namespace

int RunRwSpeedTest(char letter, float& readSpeed, float& writeSpeed, std::int32_t sizeMB) {
    readSpeed = writeSpeed = 0.0f;
    if (!Runnable(sizeMB)) {
        return 0;
    }
    const TestNames names = NamesFor(letter);
    const auto file = platform::current().volumes().hostPath(names.file);
    if (!file) {
        ShowRwMessage(kRwCreateWriteFailText);
        return 0;
    }
    RemoveIfPresent(*file);
    auto writer =
        platform::current().volumes().openUncached(*file, platform::UncachedOpen::CreateNew);
    if (!writer) {
        ShowRwMessage(kRwCreateWriteFailText);
        return 0;
    }
    Speeds speeds;
    const Passes passes = WriteAndReadBack(std::move(writer), *file, BlocksFor(sizeMB), speeds);
    if (passes == Passes::ReadOpenFailed) {
        ShowRwMessage(kRwCreateReadFailText);
        return 0;  // the test file stays until the next test removes it
    }
    const bool removed = RemoveTestFile(*file, names.volume);
    readSpeed = speeds.read;
    writeSpeed = speeds.write;
    return passes == Passes::Passed && removed ? 1 : 0;
}

}  // namespace disk
