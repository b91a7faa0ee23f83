#pragma once
// The timed read/write test of a port's volume: the test file
// "targetTestFile.mas" in the volume's root is written in 32 MiB blocks of
// the pattern (RwPatternBuffers, 512 copies to a block) past the file
// system's cache, read back the same way, every block read compared with
// the pattern, and removed again; the drive's cache is flushed after.
//
// The speeds are MiB per second of the planned byte count over the time the
// transfers took (opening, closing, comparing and deleting lie outside it);
// a time too short for the clock to see counts as one tick. Several ports
// may run it at once, each on its own volume; each call owns its buffers
// and file.
#include <cstddef>
#include <cstdint>

namespace disk {

inline constexpr std::int32_t kMinRwTestMB = 1;
// The largest size whose byte count fits a signed 32-bit number once it is
// rounded up to whole blocks.
inline constexpr std::int32_t kMaxRwTestMB = 2016;
inline constexpr std::size_t kRwBlockBytes = 32 * 1024 * 1024;

// The messages it shows (through the platform's dialogs, waiting for OK).
inline constexpr const char* kRwCreateWriteFailText = " Create write target file fail";
inline constexpr const char* kRwCreateReadFailText = " Create read target file fail";
inline constexpr const char* kRwFileDisappearedText = "R/W test file disappear\n";
inline constexpr const char* kRwDeleteFailText = "Delete the RW temp file fail\n";
inline constexpr const char* kRwSizeRefusedText = " R/W test size must be 1 to 2016 MB";
inline constexpr const char* kRwPatternMissingText = " R/W test pattern not loaded";
inline constexpr const char* kRwMessageCaption = "QZMassProd";

// 1 when both directions moved every byte, every block read back equalled
// the pattern and the test file was removed; 0 otherwise. The size (MB) is
// rounded up to whole blocks: 2 MB moves 32 MiB, 40 MB 64 MiB. Refused
// with a message and without touching the volume: a size outside
// kMinRwTestMB to kMaxRwTestMB, and a pattern the run never loaded. The
// speeds are 0 unless the direction completed.
[[nodiscard]] int RunRwSpeedTest(char letter, float& readSpeed, float& writeSpeed,
                                 std::int32_t sizeMB);

}  // namespace disk
