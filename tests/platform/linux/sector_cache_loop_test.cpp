// Sector access on a real block device: what writeAt leaves and what readAt
// sees must be the medium, because the same sectors also move by SCSI
// commands that the kernel's cache of the node never sees (the FAT32
// formatter zeroes the root directory by writeAt, then writes its label
// entry by WRITE(10)). Such a command is played here by writing the loop
// device's backing file, which the cache of the loop node never sees either.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include "loop_device.h"
#include "platform/linux/device_paths.h"
#include "platform/linux/linux_device_io.h"

namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::uint64_t kOffset = 64 * kSector;

// The file behind a loop device, as the loop driver reports it.
std::string BackingFile(const std::string& disk) {
    const std::string name = disk.substr(disk.rfind('/') + 1);
    std::ifstream file("/sys/block/" + name + "/loop/backing_file");
    std::string path;
    std::getline(file, path);
    return path;
}

// What the medium holds at the offset.
std::uint8_t MediumByte(const std::string& image) {
    std::ifstream file(image, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(kOffset));
    char byte = 0;
    return file.get(byte) ? static_cast<std::uint8_t>(byte) : 0xEE;
}

// A command's write: straight to the medium, past the node's cache.
bool WriteToMedium(const std::string& image, std::uint8_t value) {
    const int fd = ::open(image.c_str(), O_WRONLY | O_CLOEXEC);
    const std::vector<std::uint8_t> sector(kSector, value);
    const bool written = fd >= 0 &&
                         ::pwrite(fd, sector.data(), sector.size(), kOffset) ==
                             static_cast<ssize_t>(sector.size()) &&
                         ::fsync(fd) == 0;
    ::close(fd);
    return written;
}

class SectorCache : public ::testing::Test {
  protected:
    std::unique_ptr<linuxtest::LoopDevice> loop;
    std::unique_ptr<linuxbackend::LinuxDeviceIo> io;
    std::string image;

    void SetUp() override {
        if (const auto why = linuxtest::LoopDevice::Unavailable()) {
            GTEST_SKIP() << *why;
        }
        std::string why;
        loop = linuxtest::LoopDevice::Attach(16u << 20, why);
        ASSERT_TRUE(loop) << why;
        image = BackingFile(loop->disk());
        ASSERT_FALSE(image.empty());
        io = std::make_unique<linuxbackend::LinuxDeviceIo>(
            host::HostSystemCalls(), "/sys", linuxbackend::DevPathPassThrough("/dev"));
    }
};

TEST_F(SectorCache, WhatWriteAtWroteIsOnTheMediumAndIsNotWrittenAgainLater) {
    const auto handle = io->open(loop->disk().c_str(), platform::DeviceAccess::ReadWrite, nullptr);
    ASSERT_NE(handle, platform::kInvalidDevice);
    const std::vector<std::uint8_t> zeros(4096, 0x00);
    std::uint32_t moved = 0;
    ASSERT_TRUE(WriteToMedium(image, 0x11));
    ASSERT_TRUE(io->writeAt(handle, kOffset, zeros.data(), 4096, &moved).ok);
    EXPECT_EQ(MediumByte(image), 0x00) << "written to the medium at once";

    ASSERT_TRUE(WriteToMedium(image, 0x4C));     // the label entry, by command
    ASSERT_TRUE(io->dismountVolume(handle).ok);  // flushes the handle
    io->close(handle);
    EXPECT_EQ(MediumByte(image), 0x4C) << "no cached zeros written over it";
}

TEST_F(SectorCache, ReadAtSeesWhatACommandWroteAfterAnEarlierRead) {
    const auto handle = io->open(loop->disk().c_str(), platform::DeviceAccess::ReadWrite, nullptr);
    ASSERT_NE(handle, platform::kInvalidDevice);
    std::vector<std::uint8_t> bytes(4096, 0xEE);
    std::uint32_t moved = 0;
    ASSERT_TRUE(io->readAt(handle, kOffset, bytes.data(), 4096, &moved).ok);  // now cached
    ASSERT_TRUE(WriteToMedium(image, 0x5A));
    ASSERT_TRUE(io->readAt(handle, kOffset, bytes.data(), 4096, &moved).ok);
    EXPECT_EQ(bytes[0], 0x5A) << "read from the medium, not from the cache";
    io->close(handle);
}

}  // namespace
