// The disk-resident firmware of chip types 7 and 8 on a simulated disk with a
// reserved tail: where the pointer places the image and the configuration
// sector, what is written there, and that nothing else on the disk changes
// (the MBR included), also when the size, the source or a transfer fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "bridge/disk_firmware_area.h"
#include "bridge/disk_firmware_writer.h"
#include "tests/bridge/bridge_world.h"

namespace {

using bridge_test::BridgeWorld;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kChip416E = 7;
constexpr std::uint8_t kChip287 = 8;
// In the 16-byte pass-through the ATA command is CDB byte 14, in the 12-byte one it is byte 9. The
// log filters and fault rules below depend on that difference.
constexpr std::uint8_t kSatPassThrough16 = 0x85;
constexpr std::uint8_t kSatPassThrough12 = 0xA1;
constexpr std::uint8_t kReadCapacity16 = 0x9E;
constexpr std::uint8_t kWriteDmaExt = 0x35;
constexpr std::uint8_t kReadDmaExt = 0x25;
constexpr std::uint8_t kFlushCacheExt = 0xEA;
// The whole area is written whatever the source's length: 128 sectors of 512 bytes or 16 of 4096.
constexpr std::size_t kImageBytes = 65536;

// The medium is sectors + mappedPastEnd long. IDENTIFY reports sectors, while READ CAPACITY
// reports that less reserved, so the two disagree by the size of the tail.
struct Disk {
    std::uint64_t sectors = 8192;  // 4 MiB of 512-byte sectors: small enough to compare whole
    std::uint32_t sectorSize = 512;
    std::uint64_t reserved = 0;
    // Sectors that exist from LBA sectors on, where the pointer sector lies. With 0 a read there
    // fails, unless pastEndAnswered makes the bridge answer GOOD without keeping any data.
    std::uint64_t mappedPastEnd = 0;
    bool pastEndAnswered = false;
    // Left empty, the simulated disk gives a word that fits sectorSize; a value here overrides it,
    // even with one that contradicts the size.
    std::optional<std::uint16_t> word106 = std::nullopt;
};

// The i * 7 part repeats every 256 bytes, so alone it would make all sectors alike. The i >> 9
// part shifts each 512-byte block by one: with seed 0x31, byte 0 is 0x31 and byte 512 is 0x32.
// Data that lands a few sectors off therefore shows up in a comparison.
Bytes Pattern(std::size_t length, std::uint8_t seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 9));
    }
    return bytes;
}

sim::BridgeSpec BridgeWith(std::uint8_t chipType, const Disk& disk) {
    auto spec = BridgeWorld::Bridge(chipType);
    spec.master->sectors = disk.sectors;
    spec.master->sectorSize = disk.sectorSize;
    spec.master->reservedSectors = disk.reserved;
    spec.master->mappedPastEnd = disk.mappedPastEnd;
    spec.master->pastEndAnswered = disk.pastEndAnswered;
    spec.master->word106 = disk.word106;
    return spec;
}

// A bridge of chip type 8 (or 7) whose whole medium, the mapped sectors past
// the end included, holds a pattern before the test acts.
class DiskWorld {
  public:
    // The pattern is loaded in the body because its length comes from disk_. The log is emptied
    // last, so that tests can count commands from their own first call.
    explicit DiskWorld(const Disk& disk, std::uint8_t chipType = kChip287)
        : disk_(disk), world_(BridgeWith(chipType, disk)) {
        before_ = Pattern(mediumBytes(), 0x31);
        world_.bridge().inspect([&](sim::BridgeState& s) { s.master->disk()->write(0, before_); });
        world_.forget();
    }

    const char* path() const { return world_.path(); }
    BridgeWorld& world() { return world_; }
    // Includes the sectors mapped past the end: 8192 + 8 sectors of 512 bytes make 4198400.
    // before_ and medium() both have this length, which expectOnly needs.
    std::size_t mediumBytes() const {
        return static_cast<std::size_t>((disk_.sectors + disk_.mappedPastEnd) * disk_.sectorSize);
    }

    // Reads the simulated disk itself rather than asking the bridge, so planted read faults and
    // corruptions do not distort what a test sees.
    Bytes medium() {
        Bytes bytes(mediumBytes());
        world_.bridge().inspect([&](sim::BridgeState& s) { s.master->disk()->read(0, bytes); });
        return bytes;
    }
    Bytes sectors(std::uint64_t lba, std::size_t bytes) {
        const Bytes all = medium();
        const auto at = static_cast<std::ptrdiff_t>(lba * disk_.sectorSize);
        return Bytes(all.begin() + at, all.begin() + at + static_cast<std::ptrdiff_t>(bytes));
    }

    // Byte 17 is the F of the pointer rule: 1 moves the pointer one sector up. Byte 16 set to 1 is
    // the signature for chip type 7. Each caller here passes 0xA5 for byte 8.
    void setChipInfo(std::uint8_t byte8, std::uint8_t byte16, std::uint8_t byte17) {
        world_.bridge().inspect([&](sim::BridgeState& s) {
            s.chipInfo[8] = byte8;
            s.chipInfo[16] = byte16;
            s.chipInfo[17] = byte17;
        });
    }
    // The signature for chip type 8, kept in bridge memory. With it the pointer is taken from the
    // pointer sector instead of from READ CAPACITY; chip type 7 uses chip info byte 16 for this.
    void setSignature() {
        const Bytes signature = {0x55, 0xAA, 0x12, 0x34};
        world_.bridge().setMemory(0xC000, signature);
    }
    // The bridge's pointer sector at LBA C (mapped past the end) with P at 151..154.
    void setPointerSector(std::uint32_t pointer) {
        // Big-endian: a pointer of 8000 (0x1F40) becomes 00 00 1F 40.
        Bytes bytes = {static_cast<std::uint8_t>(pointer >> 24),
                       static_cast<std::uint8_t>(pointer >> 16),
                       static_cast<std::uint8_t>(pointer >> 8), static_cast<std::uint8_t>(pointer)};
        // For 8192 sectors of 512 bytes this is byte 4194455. The disk must have at least one
        // sector mapped past the end, since the offset has to lie inside before_ as well.
        const std::uint64_t at = disk_.sectors * disk_.sectorSize + 151;
        world_.bridge().inspect([&](sim::BridgeState& s) { s.master->disk()->write(at, bytes); });
        // The baseline gets the same bytes; otherwise expectUntouched would report the pointer
        // planted here as a change.
        std::copy(bytes.begin(), bytes.end(), before_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // The writers of the embedded image take it from this resource, so call this before them. The
    // name is the same for both chip types.
    void giveResource(Bytes bytes) {
        world_.platform().simSystem().setResource("FW", "QZT287FW", std::move(bytes));
    }

    // The medium equals what it held before, but for the given areas, which
    // hold the given bytes.
    struct Area {
        // Counted in the disk's own sector size: LBA 1536 is byte 6291456 on a disk with 4096-byte
        // sectors.
        std::uint64_t lba;
        Bytes bytes;
    };
    // Lays the areas over a copy of the baseline and compares the entire medium, so a stray write
    // anywhere fails the test. Each area must lie within the medium. With overlapping areas the
    // later one wins.
    void expectOnly(const std::vector<Area>& areas) {
        Bytes expected = before_;
        for (const Area& area : areas) {
            std::copy(area.bytes.begin(), area.bytes.end(),
                      expected.begin() + static_cast<std::ptrdiff_t>(area.lba * disk_.sectorSize));
        }
        const Bytes now = medium();
        // std::mismatch gets no end for the second range, so unequal lengths have to stop here.
        ASSERT_EQ(now.size(), expected.size());
        const auto diff = std::mismatch(now.begin(), now.end(), expected.begin());
        EXPECT_TRUE(diff.first == now.end())
            << "first difference at byte " << (diff.first - now.begin()) << " (LBA "
            << (diff.first - now.begin()) / disk_.sectorSize << ")";
    }
    void expectUntouched() { expectOnly({}); }

    // Finds only writes sent as WRITE DMA EXT in the 16-byte pass-through. A change made by
    // another command would be missed here, which is why tests pair this with expectUntouched or
    // expectOnly.
    std::vector<sim::CommandRecord> dmaWrites() {
        std::vector<sim::CommandRecord> writes;
        for (const auto& record : world_.log()) {
            if (record.cdb[0] == kSatPassThrough16 && record.cdb[14] == kWriteDmaExt) {
                writes.push_back(record);
            }
        }
        return writes;
    }

  private:
    Disk disk_;
    BridgeWorld world_;
    Bytes before_;
};

// The 48-bit LBA is split in two interleaved halves: bytes 8, 10 and 12 hold bits 0-23, bytes 7, 9
// and 11 hold bits 24-47. LBA 7168 (0x1C00) has 0x1C in byte 10 and zeros elsewhere. The upper
// bytes are widened before the shift, as an int cannot be shifted by 32 or 40.
std::uint64_t DmaLba(const sim::CommandRecord& record) {
    const auto& c = record.cdb;
    return std::uint64_t{c[11]} << 40 | std::uint64_t{c[9]} << 32 | std::uint64_t{c[7]} << 24 |
           std::uint64_t{c[12]} << 16 | std::uint64_t{c[10]} << 8 | c[8];
}

// The 16-bit sector count, high byte first: 128 sectors are 00 80.
std::uint32_t DmaSectors(const sim::CommandRecord& record) {
    return std::uint32_t{record.cdb[5]} << 8 | record.cdb[6];
}

bool IsFlush(const sim::CommandRecord& record) {
    return record.cdb[0] == kSatPassThrough12 && record.cdb[9] == kFlushCacheExt;
}

// The image the writers put on the disk: the source, the marker, zeros after.
Bytes ExpectedImage(const Bytes& source, std::uint32_t pointer) {
    // Starts as zeros, which gives the padding after a short source. The source must not be longer
    // than the area.
    Bytes image(kImageBytes);
    std::copy(source.begin(), source.end(), image.begin());
    // The pointer sits between 0x55 and 0xAA, high byte first: for 7591 (0x1DA7) the marker is 55
    // 00 00 1D A7 AA.
    const Bytes marker = {0x55,
                          static_cast<std::uint8_t>(pointer >> 24),
                          static_cast<std::uint8_t>(pointer >> 16),
                          static_cast<std::uint8_t>(pointer >> 8),
                          static_cast<std::uint8_t>(pointer),
                          0xAA};
    // Replaces whatever the source had at 150..155 and puts the pointer at 151..154, the same
    // offsets the pointer sector uses.
    std::copy(marker.begin(), marker.end(), image.begin() + 150);
    return image;
}

// Checks the bare arithmetic, without a disk. The image starts 256 sectors below the 256-sector
// boundary under the pointer.
TEST(DiskFirmwareAreaTest, PointerPlacesTheImageAndTheConfigurationSector) {
    struct Case {
        const char* name;
        std::uint32_t pointer;
        int flag;
        std::uint64_t count;
        std::uint64_t config;
        std::uint64_t image;
    };
    // The first row in hex: the pointer is 0x3A38602F, the boundary under it 0x3A386000, and 256
    // less is 0x3A385F00, or 976772864. The second row's pointer is one higher but falls to the
    // same boundary, so F does not move the image there.
    const Case cases[] = {
        {"500 GB disk, F 0", 976773167, 0, 976773168, 976773167, 976772864},
        {"500 GB disk, F 1", 976773168, 1, 976773168, 976773168, 976772864},
        // Beyond 2^32 sectors the upper half joins in and the borrow goes into it.
        {"6 TB disk", 0x00000010, 0, 0x2BA7DEF30, 0x200000010, 0x1FFFFFF00},
        // Below 2^32 the steps wrap in 32 bits: a pointer of 1 lands near 4G.
        {"32-bit wrap", 1, 1, 8192, 1, 0xFFFFFF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer has only 32 bits; the sector count supplies the rest. With a count of
        // 0x2BA7DEF30 the upper half is 2, so pointer 0x10 means LBA 0x200000010.
        EXPECT_EQ(bridge::ConfigSectorLba(c.pointer, c.count), c.config);
        EXPECT_EQ(bridge::FirmwareImageLba(c.pointer, c.flag, c.count), c.image);
    }
}

// The checked variants return no value instead of an LBA that could hit user data. A count of 0
// means the size is unknown and is refused for every pointer tried.
TEST(DiskFirmwareAreaTest, PlacesAwayFromTheDisksEndOrOnLbaZeroAreRefused) {
    struct Case {
        const char* name;
        std::uint32_t pointer;
        std::uint64_t count;
        std::uint32_t sectorBytes;
        bool configOk;
        bool imageOk;
    };
    // C + 257 has to pass, because it is the pointer used when the pointer sector holds 0. LBA 0
    // has to fail, as it holds the MBR.
    const Case cases[] = {
        {"the last sector", 8191, 8192, 512, true, true},
        {"the pointer sector past the end", 8192, 8192, 512, true, true},
        {"C + 257 (pointer read 0)", 8192 + 257, 8192, 512, true, true},
        {"unknown size", 8191, 0, 512, false, false},
        {"size unknown, pointer F", 1, 0, 512, false, false},
        {"LBA 0", 0, 8192, 512, false, false},
        {"LBA 1 of a small disk: not among its last sectors", 1, 8192, 512, false, false},
        {"a stray pointer far past the end", 0x00800000, 8192, 512, false, false},
        {"a sector size the transfers cannot use", 8191, 8192, 8192, false, false},
        {"a large disk: a pointer 1 GB below its end", 976773167 - 2097152, 976773168, 512, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bridge::CheckedConfigSectorLba(c.pointer, c.count, c.sectorBytes).has_value(),
                  c.configOk);
        // The flag is 0 throughout, so F 1 is not covered by these rows.
        EXPECT_EQ(bridge::CheckedFirmwareImageLba(c.pointer, 0, c.count, c.sectorBytes).has_value(),
                  c.imageOk);
    }
}

TEST(DiskFirmwareAreaTest, IdentifyGoesThroughSatWithItsGoldenBytes) {
    DiskWorld disk({.sectors = 8192});
    // The count has to come from IDENTIFY: READ CAPACITY leaves out the reserved tail. One command
    // must be enough, so the log holds a single entry.
    EXPECT_EQ(bridge::GetDiskSectorCount(disk.path()), 8192u);
    const auto log = disk.world().log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].cdbBytes(),
              (Bytes{0xA1, 0x08, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0xEC, 0x00, 0x00}));
    EXPECT_EQ(log[0].transferLength, 512u);
}

// Word 106 counts only if bits 15-14 are 01, and bit 12 then says that words 117-118 give the
// sector length. 0x5000 meets both. 0x9000 has bit 12 but the wrong top bits, and 0x4000 is valid
// but lacks bit 12, so both mean 512 although the disk's sectors are 4096 bytes.
TEST(DiskFirmwareAreaTest, LogicalSectorSizeFollowsWord106) {
    struct Case {
        const char* name;
        std::uint32_t sectorSize;  // words 117-118 say this for a long sector
        std::optional<std::uint16_t> word106 = std::nullopt;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"512-byte sectors", 512, std::nullopt, 512},
        {"4096-byte logical sectors (0x5000)", 4096, std::nullopt, 4096},
        {"1024-byte logical sectors, 0x5000", 1024, 0x5000, 1024},
        // Bit 13 alone (several logical sectors per physical) leaves them 512 bytes.
        {"0x6000: no long logical sector", 4096, 0x6000, 512},
        {"word 106 not valid (bits 15-14 = 10)", 4096, 0x9000, 512},
        {"no long-sector bit", 4096, 0x4000, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiskWorld disk({.sectors = 8192, .sectorSize = c.sectorSize, .word106 = c.word106});
        EXPECT_EQ(bridge::GetLogicalSectorSize(disk.path()), c.expected);
    }
    // When IDENTIFY fails the two queries answer differently: the sector size falls back to 512,
    // while the count becomes 0, which the checked placements refuse. The disk has 4096-byte
    // sectors so that the fallback is distinguishable from a real answer.
    DiskWorld failing({.sectorSize = 4096});
    failing.world().bridge().faults().add(
        sim::FaultRule::On(kSatPassThrough12).withByte(9, 0xEC).always());
    EXPECT_EQ(bridge::GetLogicalSectorSize(failing.path()), 512u);
    EXPECT_EQ(bridge::GetDiskSectorCount(failing.path()), 0u);
}

// Follows the choice of the pointer source: without a signature, READ CAPACITY's last LBA plus F;
// with one, the pointer sector, where 0 and a failed read each have their own substitute.
TEST(DiskFirmwareAreaTest, PointerComesFromTheCapacityOrFromThePointerSector) {
    // 8192 sectors, of which READ CAPACITY shows 8192 - 300; 8 mapped past the end.
    const Disk tail{.sectors = 8192, .reserved = 300, .mappedPastEnd = 8};
    {
        SCOPED_TRACE("no signature, F 0: the last LBA READ CAPACITY reports");
        DiskWorld disk(tail);
        // 8192 - 300 - 1 = 7891.
        EXPECT_EQ(bridge::GetDiskFirmwareLba(disk.path(), kChip287), 8192u - 300 - 1);
    }
    {
        SCOPED_TRACE("no signature, F 1: one more");
        DiskWorld disk(tail);
        disk.setChipInfo(0xA5, 0, 1);
        EXPECT_EQ(bridge::GetDiskFirmwareLba(disk.path(), kChip287), 8192u - 300);
    }
    {
        SCOPED_TRACE("signature: the pointer sector's bytes 151..154");
        DiskWorld disk(tail);
        disk.setSignature();
        // 8000 differs from the 7891 that READ CAPACITY would give, so the result shows which
        // source was used.
        disk.setPointerSector(8000);
        EXPECT_EQ(bridge::GetDiskFirmwareLba(disk.path(), kChip287), 8000u);
        const auto log = disk.world().log();
        // Looks the read up by its command, since other commands may come before it in the log.
        const auto read = std::find_if(log.begin(), log.end(), [](const sim::CommandRecord& r) {
            return r.cdb[0] == kSatPassThrough16 && r.cdb[14] == kReadDmaExt;
        });
        ASSERT_NE(read, log.end());
        // The pointer sector is the first one past the count IDENTIFY gives, not past the smaller
        // one of READ CAPACITY.
        EXPECT_EQ(DmaLba(*read), 8192u);
        EXPECT_EQ(DmaSectors(*read), 4u);
    }
    {
        SCOPED_TRACE("signature, pointer 0: C + 257");
        DiskWorld disk(tail);
        disk.setSignature();
        disk.setPointerSector(0);
        EXPECT_EQ(bridge::GetDiskFirmwareLba(disk.path(), kChip287), 8192u + 257);
    }
    {
        SCOPED_TRACE("signature, pointer sector refused: as without one");
        // Nothing is mapped past the end here, so reading LBA 8192 fails and the pointer falls
        // back to 7891.
        DiskWorld disk({.sectors = 8192, .reserved = 300});
        disk.setSignature();
        EXPECT_EQ(bridge::GetDiskFirmwareLba(disk.path(), kChip287), 8192u - 300 - 1);
    }
    {
        SCOPED_TRACE("chip type 7: the signature is chip info byte 16");
        DiskWorld disk(tail, kChip416E);
        // The pointer is planted before the signature is set: the first call must ignore it and
        // answer 7891, and the same disk must give 8100 once byte 16 is 1.
        disk.setPointerSector(8100);
        EXPECT_EQ(bridge::GetDiskFirmwareLba(disk.path(), kChip416E), 8192u - 300 - 1);
        disk.setChipInfo(0xA5, 1, 0);
        EXPECT_EQ(bridge::GetDiskFirmwareLba(disk.path(), kChip416E), 8100u);
    }
}

TEST(DiskFirmwareWriterTest, EmbeddedImageGoesIntoTheReservedTailAndNothingElseChanges) {
    DiskWorld disk({.sectors = 8192, .reserved = 600});
    const Bytes resource = Pattern(32768, 0x90);
    disk.giveResource(resource);
    ASSERT_EQ(bridge::WriteEmbeddedFirmwareToDisk(disk.path(), kChip287), 1);

    // P = 8192 - 600 - 1 = 7591; image at ((7591 - 1) & ~0xFF) - 256 = 7168.
    const std::uint32_t pointer = 7591;
    // The resource fills half of the area, so bytes 32768 to 65535 must arrive as zeros.
    const Bytes image = ExpectedImage(resource, pointer);
    disk.expectOnly({{7168, image}});
    const auto writes = disk.dmaWrites();
    // The image goes out in one command of 128 sectors, LBA 7168 to 7295, not in pieces.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(DmaLba(writes[0]), 7168u);
    EXPECT_EQ(DmaSectors(writes[0]), 128u);
    EXPECT_EQ(writes[0].dataOut, image);
    // The read-back follows the write, of the same sectors.
    const auto log = disk.world().log();
    ASSERT_GE(log.size(), 2u);
    // The read-back is the last command: unlike the configuration sector, the image is not
    // followed by flushes.
    EXPECT_EQ(log.back().cdb[14], kReadDmaExt);
    EXPECT_EQ(DmaLba(log.back()), 7168u);
}

// The 256-sector steps count sectors, not bytes, so with 4096-byte sectors they are 1 MiB each.
// Only the transfer length shrinks, to 65536 / 4096 = 16. The 1000-byte file is padded with zeros
// to the full area.
TEST(DiskFirmwareWriterTest, FileImageWithFourKilobyteSectorsIsSixteenSectors) {
    DiskWorld disk({.sectors = 2048, .sectorSize = 4096, .reserved = 40});
    const Bytes file = Pattern(1000, 0x11);
    ASSERT_EQ(bridge::WriteFileFirmwareToDisk(disk.path(), kChip416E, file), 1);
    // P = 2048 - 40 - 1 = 2007; image at ((2007 - 1) & ~0xFF) - 256 = 1536.
    disk.expectOnly({{1536, ExpectedImage(file, 2007)}});
    const auto writes = disk.dmaWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(DmaSectors(writes[0]), 16u);
}

// Each row spoils one input of the embedded write. The result must be 0 with no write sent, not a
// partial image.
TEST(DiskFirmwareWriterTest, BadSizesAndSourcesWriteNothing) {
    struct Case {
        const char* name;
        std::optional<Bytes> resource;  // nullopt: the stand-in the program carries
        std::optional<sim::FaultRule> fault;
        // 257 is the value that would place the image at LBA 0, over the MBR: (257 - 1) & ~0xFF is
        // 256, and 256 less is 0.
        std::optional<std::uint32_t> pointerSector;  // with the firmware signature
    };
    const Case cases[] = {
        {"IDENTIFY fails", Pattern(32768, 1),
         sim::FaultRule::On(kSatPassThrough12).withByte(9, 0xEC).always(), std::nullopt},
        {"READ CAPACITY fails", Pattern(32768, 1), sim::FaultRule::On(kReadCapacity16).always(),
         std::nullopt},
        // The seam serves a missing resource as no bytes; an empty one given
        // here hides the stand-in the program carries.
        {"no resource, or an empty one", Bytes{}, std::nullopt, std::nullopt},
        {"a resource larger than the area", Pattern(kImageBytes + 1, 1), std::nullopt,
         std::nullopt},
        {"a pointer sector naming LBA 257", Pattern(32768, 1), std::nullopt, 257},
        {"a pointer sector naming a sector far past the end", Pattern(32768, 1), std::nullopt,
         0x01000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 8 sectors past the end give setPointerSector room to write its pointer.
        DiskWorld disk({.sectors = 8192, .reserved = 600, .mappedPastEnd = 8});
        if (c.resource) {
            disk.giveResource(*c.resource);
        }
        if (c.fault) {
            disk.world().bridge().faults().add(*c.fault);
        }
        // Signature and pointer go together: without the signature the planted pointer would be
        // ignored and the image would go to 7168.
        if (c.pointerSector) {
            disk.setSignature();
            disk.setPointerSector(*c.pointerSector);
        }
        EXPECT_EQ(bridge::WriteEmbeddedFirmwareToDisk(disk.path(), kChip287), 0);
        EXPECT_TRUE(disk.dmaWrites().empty());
        disk.expectUntouched();
    }
}

// The length is checked before the bridge is asked anything, hence the empty log. 65537 is the
// first length too long.
TEST(DiskFirmwareWriterTest, FilesThatAreEmptyOrTooLongWriteNothing) {
    for (const std::size_t length : {std::size_t{0}, kImageBytes + 1, std::size_t{262144}}) {
        SCOPED_TRACE(length);
        DiskWorld disk({.sectors = 8192, .reserved = 600});
        EXPECT_EQ(bridge::WriteFileFirmwareToDisk(disk.path(), kChip287, Pattern(length, 3)), 0);
        EXPECT_TRUE(disk.world().log().empty());
        disk.expectUntouched();
    }
    // Exactly the area fills it; the marker still replaces its bytes 150..155.
    DiskWorld disk({.sectors = 8192, .reserved = 600});
    // Exactly 65536 bytes are still accepted, so the limit includes the area's full size.
    const Bytes whole = Pattern(kImageBytes, 9);
    ASSERT_EQ(bridge::WriteFileFirmwareToDisk(disk.path(), kChip287, whole), 1);
    disk.expectOnly({{7168, ExpectedImage(whole, 7591)}});
}

// A write answered GOOD is not proof that it was kept; only the read-back decides the result.
TEST(DiskFirmwareWriterTest, ABridgeThatDropsTheWriteFailsTheReadBack) {
    // F 1 and no tail: P = C, so the configuration sector lies past the end,
    // where this bridge answers GOOD and keeps nothing.
    DiskWorld disk({.sectors = 8192, .pastEndAnswered = true});
    // Without a tail the last LBA is 8191, and F 1 makes the pointer 8192, the first sector past
    // the end.
    disk.setChipInfo(0xA5, 0, 1);
    std::array<std::uint8_t, 128> image = {};
    EXPECT_EQ(bridge::WriteConfigSectorToDisk(disk.path(), image.data(), 128, kChip287), 0);
    // The write was sent once and not tried again after the failed comparison.
    EXPECT_EQ(disk.dmaWrites().size(), 1u);
    disk.expectUntouched();

    // A read-back that differs in one byte fails the image.
    DiskWorld corrupt({.sectors = 8192, .reserved = 600});
    // There is no signature here, so the pointer comes from READ CAPACITY and the corrupted reads
    // hit the read-back alone.
    corrupt.giveResource(Pattern(32768, 1));
    corrupt.world().bridge().faults().add(
        sim::FaultRule::On(kSatPassThrough16).withByte(14, kReadDmaExt).always().corrupt({777}, 1));
    EXPECT_EQ(bridge::WriteEmbeddedFirmwareToDisk(corrupt.path(), kChip287), 0);
}

// Builds the 512-byte block first: QZ filler at 0..127 and 256..383, the 128-byte image at
// 128..255 and 384..511. The caller must pass the image as the write left it, with bit 5 of byte
// 124 set.
Bytes ExpectedConfigSector(const std::array<std::uint8_t, 128>& image, std::uint32_t size) {
    Bytes sector(size);
    for (std::size_t i = 0; i < 128; i += 2) {
        sector[i] = sector[i + 256] = 'Q';
        sector[i + 1] = sector[i + 257] = 'Z';
    }
    std::copy(image.begin(), image.end(), sector.begin() + 128);
    std::copy(image.begin(), image.end(), sector.begin() + 384);
    // Sectors of 1024 bytes repeat the block in their second half, those of 4096 bytes in their
    // last 512 bytes (3584..4095). For 2048 there is no second copy, and the rest stays zero.
    if (size == 1024) {
        std::copy_n(sector.begin(), 512, sector.begin() + 512);
    } else if (size == 4096) {
        std::copy_n(sector.begin(), 512, sector.begin() + 3584);
    }
    return sector;
}

TEST(DiskFirmwareWriterTest, ConfigurationSectorLayoutBySectorSize) {
    for (const std::uint32_t size : {512u, 1024u, 2048u, 4096u}) {
        SCOPED_TRACE(size);
        // Keeps the medium at 4 MiB for each size: 8192 sectors of 512 bytes down to 1024 of 4096.
        const std::uint64_t sectors = 4194304 / size;
        DiskWorld disk({.sectors = sectors, .sectorSize = size, .reserved = 10});
        std::array<std::uint8_t, 128> image{};
        for (std::size_t i = 0; i < image.size(); ++i) {
            image[i] = static_cast<std::uint8_t>(0xC0 + i);
        }
        // The fill would give 0x3C here, which already has bit 5 set. 0x01 lets the change to 0x21
        // show.
        image[124] = 0x01;
        ASSERT_EQ(bridge::WriteConfigSectorToDisk(disk.path(), image.data(), 128, kChip287), 1);
        EXPECT_EQ(image[124], 0x21);  // bit 5 set in the caller's image
        const std::uint64_t lba = sectors - 10 - 1;
        // Uses the image after the call, so the sector on disk must carry the changed byte 124
        // too, in both copies.
        disk.expectOnly({{lba, ExpectedConfigSector(image, size)}});
        // Written, read back, then three flushes.
        const auto log = disk.world().log();
        // Positions are counted from the end of the log, because the queries for size and pointer
        // come first.
        ASSERT_GE(log.size(), 5u);
        EXPECT_EQ(log[log.size() - 5].cdb[14], kWriteDmaExt);
        EXPECT_EQ(log[log.size() - 4].cdb[14], kReadDmaExt);
        for (std::size_t i = log.size() - 3; i < log.size(); ++i) {
            EXPECT_TRUE(IsFlush(log[i]));
        }
    }
}

// The flushes belong to a write that was sent, even if its read-back fails. If the size or the
// capacity is unknown, no write is sent at all.
TEST(DiskFirmwareWriterTest, ConfigurationSectorFailures) {
    {
        SCOPED_TRACE("read-back fails: 0 after the three flushes");
        DiskWorld disk({.sectors = 8192, .reserved = 10});
        disk.world().bridge().faults().add(
            sim::FaultRule::On(kSatPassThrough16).withByte(14, kReadDmaExt).always());
        std::array<std::uint8_t, 128> image{};
        EXPECT_EQ(bridge::WriteConfigSectorToDisk(disk.path(), image.data(), 128, kChip287), 0);
        const auto log = disk.world().log();
        ASSERT_GE(log.size(), 3u);
        for (std::size_t i = log.size() - 3; i < log.size(); ++i) {
            EXPECT_TRUE(IsFlush(log[i]));
        }
        // The failed read is directly before the flushes, so it was not repeated.
        EXPECT_EQ(log[log.size() - 4].cdb[14], kReadDmaExt);
    }
    for (const bool identifyFails : {true, false}) {
        SCOPED_TRACE(identifyFails ? "IDENTIFY fails" : "READ CAPACITY fails");
        DiskWorld disk({.sectors = 8192, .reserved = 10});
        disk.world().bridge().faults().add(
            identifyFails ? sim::FaultRule::On(kSatPassThrough12).withByte(9, 0xEC).always()
                          : sim::FaultRule::On(kReadCapacity16).always());
        std::array<std::uint8_t, 128> image{};
        EXPECT_EQ(bridge::WriteConfigSectorToDisk(disk.path(), image.data(), 128, kChip287), 0);
        // The bit is set before the placement is known, so a caller that gets 0 back still holds a
        // changed image.
        EXPECT_EQ(image[124], 0x20);  // changed whatever the outcome
        EXPECT_TRUE(disk.dmaWrites().empty());
        disk.expectUntouched();
    }
}

// The return value is the resource's full size, not the number of bytes copied, so a caller can
// tell that its buffer was too small. The copy itself stops at the end of the buffer or of the
// resource, whichever comes first.
TEST(DiskFirmwareWriterTest, LoadEmbeddedFirmwareIsBoundedByItsDestination) {
    // No sector matters here; the world is needed for its platform, which serves the resource.
    DiskWorld disk({});
    const Bytes resource = Pattern(32768, 0x42);
    disk.giveResource(resource);
    // The buffer is longer than the span passed, and 0xEE in bytes 64..99 would reveal a copy that
    // runs over.
    Bytes small(100, 0xEE);
    EXPECT_EQ(bridge::LoadEmbeddedFirmware(std::span(small).first(64), 0, 0), 32768u);
    EXPECT_TRUE(std::equal(small.begin(), small.begin() + 64, resource.begin()));
    EXPECT_TRUE(std::all_of(small.begin() + 64, small.end(), [](auto b) { return b == 0xEE; }));

    Bytes part(16, 0);
    // 32768 - 32760 = 8, so half of the 16-byte buffer is filled and the rest keeps its zeros.
    EXPECT_EQ(bridge::LoadEmbeddedFirmware(part, 32760, 0), 32768u);  // 8 bytes remain
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + 8, resource.begin() + 32760));
    EXPECT_EQ(part[8], 0);
    // With nothing left to copy from 40000 on, the full size is still returned.
    EXPECT_EQ(bridge::LoadEmbeddedFirmware(part, 40000, 4), 32768u);  // start past the end

    // An empty resource gives 0, the one result here that means there is no image.
    disk.giveResource({});
    EXPECT_EQ(bridge::LoadEmbeddedFirmware(part, 0, 0), 0u);
}

}  // namespace
