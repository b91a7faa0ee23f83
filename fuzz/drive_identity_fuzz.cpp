// Drives the decoding of a drive's IDENTIFY data: the capacity rule (28- and
// 48-bit sector counts, long logical sectors), the ATA text fields at any
// offset and length, and the USB identifiers in an instance ID. The first
// 512 bytes are the IDENTIFY data, the rest picks fields and texts.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "bridge/drive_identity.h"
#include "fuzz/fuzz_checks.h"
#include "records/bridge_device_record.h"

namespace {

using fuzz::TrapUnless;

using Identify = std::vector<std::uint8_t>;  // exactly 512 bytes on the heap, for ASan to guard

std::uint64_t Words(const Identify& identify, std::size_t word, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        const std::size_t at = (word + static_cast<std::size_t>(i)) * 2;
        value = value << 16 | std::uint64_t{identify[at + 1]} << 8 | identify[at];
    }
    return value;
}

// The capacity in MiB by the rule, in 128 bits: the 48-bit count when the
// 28-bit one is saturated, times the long logical sector's 512-byte units
// when word 106 is valid and names one; capped at the largest int.
int ExpectedCapacityMB(const Identify& identify) {
    const std::uint64_t lba28 = Words(identify, 60, 2);
    const std::uint64_t sectors = lba28 == 0x0FFFFFFF ? Words(identify, 100, 4) : lba28;
    const auto word106 = Words(identify, 106, 1);
    const std::uint64_t logicalWords = Words(identify, 117, 2);
    unsigned __int128 mib = sectors / 2048;
    if ((word106 & 0xC000) == 0x4000 && (word106 & 0x1000) != 0 && logicalWords >= 256) {
        mib *= logicalWords * 2 / 512;
    }
    return static_cast<int>(std::min<unsigned __int128>(mib, std::numeric_limits<int>::max()));
}

void CheckAtaString(const Identify& identify, FuzzedDataProvider& data) {
    const std::size_t offset = data.ConsumeBool()
                                   ? data.ConsumeIntegral<std::size_t>()
                                   : data.ConsumeIntegralInRange<std::size_t>(0, 600);
    const auto length = data.ConsumeIntegralInRange<std::size_t>(0, 80);
    std::vector<char> out(length + 1, 'x');
    bridge::CopyAtaString(identify.data(), out.data(), offset, length);
    fuzz::TrapUnlessTerminated(out.data(), out.size());
    const std::size_t copied = std::strlen(out.data());
    // A field of text loses its trailing blanks, down to the first
    // character. (A field with a NUL in it, or cut by the data's end, ends at
    // the NUL and may keep blanks before it.)
    if (copied == length) {
        TrapUnless(copied <= 1 || out[copied - 1] != ' ');
    }
}

void CheckUsbIds(FuzzedDataProvider& data) {
    const std::string text = data.ConsumeRandomLengthString(64);
    for (const auto& [extract, key] :
         {std::pair{&bridge::ExtractVid, "vid"}, std::pair{&bridge::ExtractPid, "pid"}}) {
        char id[bridge::kUsbIdChars + 1];
        std::memset(id, 'x', sizeof id);
        const int found = extract(text.c_str(), id);
        TrapUnless(found == (std::strstr(text.c_str(), key) != nullptr ? 1 : 0));
        TrapUnless(id[bridge::kUsbIdChars] == '\0');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    Identify identify(records::kIdentifyDataBytes);
    provider.ConsumeData(identify.data(), identify.size());
    TrapUnless(bridge::CapacityMBFromIdentify(identify.data()) == ExpectedCapacityMB(identify));
    CheckAtaString(identify, provider);
    CheckUsbIds(provider);
    return 0;
}
