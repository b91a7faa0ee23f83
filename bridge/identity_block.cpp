/*
 * Builds and sends the fixed-size block that gives a port its identity. The caller derives a stamp
 * from a local time and a random byte from a generator's value, passes both with the serial to the
 * builder, and hands the finished array to the writer. Nothing is kept between calls, so the
 * pieces meet only through their arguments.
 */
#include "bridge/identity_block.h"

#include <algorithm>
#include <cstdio>

#include "base/byte_order.h"
#include "base/padded_buffer.h"
#include "bridge/scsi_transport.h"

namespace bridge {
namespace {

constexpr int kIdentityCdbLength = 12;
constexpr std::uint8_t kIdentityOpcode = 0xC3;
constexpr std::uint8_t kIdentitySubcode = 0x30;
constexpr std::uint8_t kSerialFill = ' ';
constexpr unsigned kRandomSpan = 255;

// 'P', the stamp and the record's random byte.
void PutRecord(IdentityBlock72& block, std::size_t at, std::string_view stamp,
               std::uint8_t random) {
    // The stamp must already be cut to six characters, since a longer one would run over the
    // random byte and beyond the record.
    block[at] = kIdentityRecordMark;
    std::copy(stamp.begin(), stamp.end(), block.begin() + static_cast<std::ptrdiff_t>(at + 1));
    block[at + 1 + kIdentityStampChars] = random;
}

}  // namespace

IdentityBlock72 BuildIdentityBlock72(std::string_view stamp6, std::uint8_t random,
                                     std::string_view serial) {
    IdentityBlock72 block{};
    block[0] = kIdentityBlockMark;
    const std::string_view stamp = stamp6.substr(0, kIdentityStampChars);
    PutRecord(block, kIdentityFirstRecord, stamp, random);
    // A random byte of 255 wraps to 0 in this second record.
    PutRecord(block, kIdentitySecondRecord, stamp, static_cast<std::uint8_t>(random + 1));
    const auto serialField = block.begin() + kIdentitySerialOffset;
    std::fill_n(serialField, kIdentitySerialChars, kSerialFill);
    const std::string_view text = serial.substr(0, kIdentitySerialChars);
    std::copy(text.begin(), text.end(), serialField);
    return block;
}

std::string IdentityStampOf(const platform::LocalTime& time) {
    char digits[16] = {};
    // Day 3, second 7, millisecond 45 gives "307045"; the remainders keep nonnegative fields
    // within their widths.
    std::snprintf(digits, sizeof digits, "%01d%02d%03d", time.dayOfWeek % 10, time.second % 100,
                  time.millisecond % 1000);
    return std::string(digits).substr(0, kIdentityStampChars);
}

std::uint8_t IdentityRandomOf(unsigned value) {
    // The remainder is 0 to 254, so adding 1 never yields zero: 254 gives 255, and 255 gives 1.
    return static_cast<std::uint8_t>(value % kRandomSpan + 1);
}

int WriteIdentityBlock(const char* path, std::uint16_t vendorId, std::uint16_t productId,
                       const IdentityBlock72& block) {
    // C3 30 00 00 V1 V0 P1 P0 00 48 00 00
    std::uint8_t cdb[kIdentityCdbLength] = {kIdentityOpcode, kIdentitySubcode};
    base::PutBe16(cdb + 4, vendorId);
    base::PutBe16(cdb + 6, productId);
    base::PutBe16(cdb + 8, static_cast<std::uint16_t>(kIdentityBlockBytes));
    base::PaddedBuffer data(kIdentityBlockBytes);
    // Without a buffer the command is not sent.
    if (!data.valid()) {
        return 0;
    }
    std::copy(block.begin(), block.end(), data.data());
    return SendScsiCommandOut(path, cdb, kIdentityCdbLength, data.data(), kIdentityBlockBytes);
}

}  // namespace bridge
