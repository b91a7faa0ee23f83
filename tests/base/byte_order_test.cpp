// Byte order: every width in both orders against written-out byte images,
// with the top bit set, 24-bit values, puts that stay inside their field and
// drop the bits above it, and the variable-width forms the fixed ones build on.
#include "base/byte_order.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The fixed-width functions of one width, widened to 64 bits.
struct Width {
    // Width of the field in bytes. It is also the count given to the variable-width forms and the
    // length each expected image must have.
    int bytes;
    // Lambdas without captures convert to plain function pointers, so one loop can run every width
    // although the wrapped functions differ in their integer types.
    std::uint64_t (*getBe)(const std::uint8_t*);
    std::uint64_t (*getLe)(const std::uint8_t*);
    void (*putBe)(std::uint8_t*, std::uint64_t);
    void (*putLe)(std::uint8_t*, std::uint64_t);
};

constexpr Width k16 = {
    2,
    [](const std::uint8_t* at) -> std::uint64_t { return base::GetBe16(at); },
    [](const std::uint8_t* at) -> std::uint64_t { return base::GetLe16(at); },
    [](std::uint8_t* at, std::uint64_t v) { base::PutBe16(at, static_cast<std::uint16_t>(v)); },
    [](std::uint8_t* at, std::uint64_t v) { base::PutLe16(at, static_cast<std::uint16_t>(v)); },
};
// No standard integer type has 24 bits, so these puts narrow to 32. The table keeps its 24-bit
// values at or below 0xFFFFFF, since three bytes can give back no more.
constexpr Width k24 = {
    3,
    [](const std::uint8_t* at) -> std::uint64_t { return base::GetBe24(at); },
    [](const std::uint8_t* at) -> std::uint64_t { return base::GetLe24(at); },
    [](std::uint8_t* at, std::uint64_t v) { base::PutBe24(at, static_cast<std::uint32_t>(v)); },
    [](std::uint8_t* at, std::uint64_t v) { base::PutLe24(at, static_cast<std::uint32_t>(v)); },
};
constexpr Width k32 = {
    4,
    [](const std::uint8_t* at) -> std::uint64_t { return base::GetBe32(at); },
    [](const std::uint8_t* at) -> std::uint64_t { return base::GetLe32(at); },
    [](std::uint8_t* at, std::uint64_t v) { base::PutBe32(at, static_cast<std::uint32_t>(v)); },
    [](std::uint8_t* at, std::uint64_t v) { base::PutLe32(at, static_cast<std::uint32_t>(v)); },
};
constexpr Width k64 = {
    8,
    [](const std::uint8_t* at) -> std::uint64_t { return base::GetBe64(at); },
    [](const std::uint8_t* at) -> std::uint64_t { return base::GetLe64(at); },
    [](std::uint8_t* at, std::uint64_t v) { base::PutBe64(at, v); },
    [](std::uint8_t* at, std::uint64_t v) { base::PutLe64(at, v); },
};

struct Case {
    const char* name;
    // Refers to one of the constants above; they have static storage, so the reference stays valid
    // for the whole run.
    const Width& width;
    std::uint64_t value;
    Bytes bigEndian;
    Bytes littleEndian;
};

// Both images are spelled out, so an error shared by a get and its put cannot cancel out. All-ones
// and zero rows look alike in either order; rows such as 0x1F3C, stored as 1F 3C or 3C 1F, are the
// ones that tell the orders apart.
const Case kCases[] = {
    {"16 zero", k16, 0x0000, {0x00, 0x00}, {0x00, 0x00}},
    {"16 low byte", k16, 0x00A5, {0x00, 0xA5}, {0xA5, 0x00}},
    {"16 vid", k16, 0x1F3C, {0x1F, 0x3C}, {0x3C, 0x1F}},
    {"16 top bit", k16, 0x8001, {0x80, 0x01}, {0x01, 0x80}},
    {"16 all ones", k16, 0xFFFF, {0xFF, 0xFF}, {0xFF, 0xFF}},
    {"24 flash address", k24, 0x012345, {0x01, 0x23, 0x45}, {0x45, 0x23, 0x01}},
    {"24 middle byte only", k24, 0x00FF00, {0x00, 0xFF, 0x00}, {0x00, 0xFF, 0x00}},
    {"24 top bit", k24, 0x800001, {0x80, 0x00, 0x01}, {0x01, 0x00, 0x80}},
    {"24 all ones", k24, 0xFFFFFF, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
    {"32 lba", k32, 0x0003A3AB, {0x00, 0x03, 0xA3, 0xAB}, {0xAB, 0xA3, 0x03, 0x00}},
    {"32 signature", k32, 0x41615252, {0x41, 0x61, 0x52, 0x52}, {0x52, 0x52, 0x61, 0x41}},
    {"32 top bit", k32, 0x80000001, {0x80, 0x00, 0x00, 0x01}, {0x01, 0x00, 0x00, 0x80}},
    {"32 all ones", k32, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
    {"64 distinct bytes",
     k64,
     0x0102030405060708,
     {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08},
     {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
    {"64 beyond 32 bits",
     k64,
     0x00000001FFFFFFFF,
     {0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},
     {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00}},
    {"64 top bit",
     k64,
     0x8000000000000001,
     {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01},
     {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}},
    {"64 all ones",
     k64,
     0xFFFFFFFFFFFFFFFF,
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
};

// Occurs in no image of the table, so a neighbour read by mistake changes the value.
constexpr std::uint8_t kGuard = 0x5A;

// image between one guard byte on each side, so a field read at offset 1
// must ignore its neighbours and a put must leave them alone.
Bytes Framed(const Bytes& image) {
    // Braces choose the initializer list and make one byte of 0x5A; parentheses would make a
    // vector of 90 zero bytes.
    Bytes framed{kGuard};
    framed.insert(framed.end(), image.begin(), image.end());
    framed.push_back(kGuard);
    return framed;
}

TEST(ByteOrder, GetsReadTheByteImagesOfEveryWidthAndOrder) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto bytes = static_cast<std::size_t>(c.width.bytes);
        // ASSERT leaves the test here if a table row has the wrong length, before a get could run
        // past the end of the frame.
        ASSERT_EQ(c.bigEndian.size(), bytes);
        ASSERT_EQ(c.littleEndian.size(), bytes);
        const Bytes big = Framed(c.bigEndian);
        const Bytes little = Framed(c.littleEndian);
        // Skipping the leading guard also puts the field at an odd offset in the buffer, so a get
        // must not count on an aligned address.
        EXPECT_EQ(c.width.getBe(big.data() + 1), c.value);
        EXPECT_EQ(c.width.getLe(little.data() + 1), c.value);
        EXPECT_EQ(base::GetBe(big.data() + 1, c.width.bytes), c.value);
        EXPECT_EQ(base::GetLe(little.data() + 1, c.width.bytes), c.value);
    }
}

TEST(ByteOrder, PutsWriteExactlyTheByteImageAndNothingAround) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // 0xC3 is in no expected image, so a byte the put fails to write stays visible. A zero
        // fill would hide a skipped zero byte.
        const Bytes blank(static_cast<std::size_t>(c.width.bytes), 0xC3);
        Bytes big = Framed(blank);
        c.width.putBe(big.data() + 1, c.value);
        // Comparing the whole frame checks the field and both guard bytes at once.
        EXPECT_EQ(big, Framed(c.bigEndian));
        Bytes little = Framed(blank);
        c.width.putLe(little.data() + 1, c.value);
        EXPECT_EQ(little, Framed(c.littleEndian));

        // A new frame, so the variable-width put cannot pass on bytes left by the fixed-width one.
        Bytes bigByCount = Framed(blank);
        base::PutBe(bigByCount.data() + 1, c.value, c.width.bytes);
        EXPECT_EQ(bigByCount, Framed(c.bigEndian));
        Bytes littleByCount = Framed(blank);
        base::PutLe(littleByCount.data() + 1, c.value, c.width.bytes);
        EXPECT_EQ(littleByCount, Framed(c.littleEndian));
    }
}

TEST(ByteOrder, PutsDropTheBitsAboveTheirField) {
    std::array<std::uint8_t, 3> field{};
    // The argument carries one byte more than the field holds: 0xAB has to vanish, leaving 12 34
    // 56, and the array has no room for a fourth byte.
    base::PutBe24(field.data(), 0xAB123456);
    EXPECT_EQ(field, (std::array<std::uint8_t, 3>{0x12, 0x34, 0x56}));
    base::PutLe24(field.data(), 0xAB123456);
    EXPECT_EQ(field, (std::array<std::uint8_t, 3>{0x56, 0x34, 0x12}));

    std::array<std::uint8_t, 4> wide{};
    // With a count of 4 only the low half, 0x55667788, is stored. The upper half is dropped in
    // both orders, so the big-endian put starts with 0x55 and not with 0x11.
    base::PutLe(wide.data(), 0x1122334455667788, 4);
    EXPECT_EQ(wide, (std::array<std::uint8_t, 4>{0x88, 0x77, 0x66, 0x55}));
    base::PutBe(wide.data(), 0x1122334455667788, 4);
    EXPECT_EQ(wide, (std::array<std::uint8_t, 4>{0x55, 0x66, 0x77, 0x88}));
}

TEST(ByteOrder, VariableWidthsFromOneToEightBytes) {
    // The first and last bytes have their top bit set so that sign extension would show: one byte
    // 0x81 must read as 0x81, not as 0xFFFFFFFFFFFFFF81.
    const std::array<std::uint8_t, 8> bytes = {0x81, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
    // Entry count - 1 is the value of the first count bytes. Each further byte moves the earlier
    // ones up by eight bits: 0x81, then 0x8102.
    const std::uint64_t bigEndian[] = {
        0x81,         0x8102,         0x810203,         0x81020304,
        0x8102030405, 0x810203040506, 0x81020304050607, 0x8102030405060788};
    // Here each further byte lands above the earlier ones, which keep their place: 0x81, then
    // 0x0281.
    const std::uint64_t littleEndian[] = {
        0x81,         0x0281,         0x030281,         0x04030281,
        0x0504030281, 0x060504030281, 0x07060504030281, 0x8807060504030281};
    for (int count = 1; count <= 8; ++count) {
        SCOPED_TRACE(count);
        EXPECT_EQ(base::GetBe(bytes.data(), count), bigEndian[count - 1]);
        EXPECT_EQ(base::GetLe(bytes.data(), count), littleEndian[count - 1]);
    }
}

TEST(ByteOrder, WholeFieldBuffersReadThroughSpans) {
    // The arrays are passed whole instead of as pointers, so their size comes from the type and
    // must match the width of the function.
    const std::array<std::uint8_t, 2> statusWord = {0x21, 0x6A};
    EXPECT_EQ(base::GetLe16(statusWord), 0x6A21);
    EXPECT_EQ(base::GetBe16(statusWord), 0x216A);
    const std::array<std::uint8_t, 3> address = {0x01, 0x02, 0x83};
    EXPECT_EQ(base::GetBe24(address), 0x010283u);
    EXPECT_EQ(base::GetLe24(address), 0x830201u);
    const std::array<std::uint8_t, 4> lba = {0xFE, 0x00, 0x00, 0x01};
    EXPECT_EQ(base::GetBe32(lba), 0xFE000001u);
    EXPECT_EQ(base::GetLe32(lba), 0x010000FEu);
    // Only the last two bytes are set: they are the lowest in big-endian order, 0x1080, and the
    // highest in little-endian order, 0x8010 followed by twelve zero digits.
    const std::array<std::uint8_t, 8> sectors = {0, 0, 0, 0, 0, 0, 0x10, 0x80};
    EXPECT_EQ(base::GetBe64(sectors), 0x1080u);
    EXPECT_EQ(base::GetLe64(sectors), 0x8010000000000000u);
}

TEST(ByteOrder, ByteAtPicksTheByteAtAShift) {
    constexpr std::uint64_t kLba = 0x0000A1B2C3D4E5F6;
    // The second argument counts bits, not bytes: a shift of 8 gives the second lowest byte, 0xE5.
    EXPECT_EQ(base::ByteAt(kLba, 0), 0xF6);
    EXPECT_EQ(base::ByteAt(kLba, 8), 0xE5);
    EXPECT_EQ(base::ByteAt(kLba, 24), 0xC3);
    EXPECT_EQ(base::ByteAt(kLba, 40), 0xA1);
    // The top byte of the 64-bit value; kLba fills just the lower 48 bits, so it is zero.
    EXPECT_EQ(base::ByteAt(kLba, 56), 0x00);
}

// CDBs and tables are built at compile time from these.
constexpr std::array<std::uint8_t, 4> BigEndianImage(std::uint32_t value) {
    // The braces matter: before C++20 a constexpr function may not hold an uninitialized variable.
    std::array<std::uint8_t, 4> bytes{};
    base::PutBe32(bytes.data(), value);
    return bytes;
}
// A wrong byte stops the build instead of a test run, and so does a PutBe32 that can no longer be
// evaluated at compile time.
static_assert(BigEndianImage(0xDF10FA01) == std::array<std::uint8_t, 4>{0xDF, 0x10, 0xFA, 0x01});
// The same for a get on a whole array: 0x92 comes last and so becomes the top byte.
static_assert(base::GetLe24(std::array<std::uint8_t, 3>{0x56, 0x34, 0x92}) == 0x923456);

}  // namespace
