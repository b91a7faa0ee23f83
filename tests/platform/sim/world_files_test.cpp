// The files and folders a world file names stay inside the folder they are
// given relative to, and only regular files are read, at most as much as
// the flash holds.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/sim/world_loader.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBridge = "[root r1]\n[bridge b1]\nAttach=r1:1\n";

// A fresh folder holding the world file, beside one the world must not reach.
class WorldFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        top_ = fs::temp_directory_path() / ("qz-world-files-" + std::to_string(random()));
        fs::create_directories(folder());
        fs::create_directories(outside());
    }
    void TearDown() override { fs::remove_all(top_); }

    fs::path folder() const { return top_ / "world"; }
    fs::path outside() const { return top_ / "outside"; }

    static void Write(const fs::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }

    sim::WorldLoadResult Load(const std::string& text) {
        Write(folder() / "w.ini", text);
        return sim::LoadWorldFile(folder() / "w.ini");
    }

    void ExpectRefused(const std::string& text, const std::string& fragment) {
        const auto result = Load(text);
        ASSERT_FALSE(result.ok()) << text;
        EXPECT_NE(result.error.find(fragment), std::string::npos) << result.error;
    }

    fs::path top_;
};

TEST_F(WorldFilesTest, FoldersStayInsideTheirBase) {
    fs::create_directory_symlink(outside(), folder() / "away");
    ExpectRefused("[world]\nDiskFolder=/tmp/disks\n",
                  "w.ini:2: [world] DiskFolder: \"/tmp/disks\" is an absolute path");
    ExpectRefused("[world]\nDiskFolder=../outside\n",
                  "\"../outside\" leaves the world file's folder");
    ExpectRefused("[world]\nDiskFolder=a/../../outside\n", "leaves the world file's folder");
    ExpectRefused("[world]\nDiskFolder=away/disks\n", "leads out of the world file's folder");
    ExpectRefused("[world]\nMutexFolder=/var/lock\n", "MutexFolder: \"/var/lock\" is an absolute");
    ExpectRefused("[world]\nMutexFolder=../../etc\n", "leaves the temporary folder");
    EXPECT_TRUE(fs::is_empty(outside()));
}

TEST_F(WorldFilesTest, FoldersInsideTheirBaseAreTaken) {
    fs::create_directories(folder() / "real");
    fs::create_directory_symlink(folder() / "real", folder() / "link");
    const auto result = Load("[world]\nDiskFolder=link/./disks\nMutexFolder=qz-locks/../qz-lock\n");
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.spec->diskFolder, fs::canonical(folder()) / "real" / "disks");
    EXPECT_EQ(result.spec->mutexFolder, fs::canonical(fs::temp_directory_path()) / "qz-lock");
}

// A drive's image is "<bridge>-master.img" in the disk folder: a name that
// is a path would put a disk wherever it points.
TEST_F(WorldFilesTest, ABridgeNamedAsAPathMakesNoDisk) {
    ExpectRefused(
        "[root r1]\n[bridge ../outside/b1]\nAttach=r1:1\nMasterType=ATA\n",
        "w.ini:2: [bridge ../outside/b1]: the name \"../outside/b1\" is not a plain name");
    EXPECT_TRUE(fs::is_empty(outside()));
}

TEST_F(WorldFilesTest, AFlashImageOutsideTheWorldsFolderIsNotRead) {
    Write(outside() / "secret.bin", "secret");
    fs::create_symlink(outside() / "secret.bin", folder() / "linked.bin");
    const std::string bridge = kBridge;
    ExpectRefused(bridge + "FlashImage=../../../../etc/passwd\n",
                  "w.ini:4: [bridge b1] FlashImage: \"../../../../etc/passwd\" leaves");
    ExpectRefused(bridge + "FlashImage=/etc/passwd\n", "is an absolute path");
    ExpectRefused(bridge + "FlashImage=/dev/zero\n", "is an absolute path");
    ExpectRefused(bridge + "FlashImage=linked.bin\n", "leads out of the world file's folder");
}

TEST_F(WorldFilesTest, AFlashImageMustBeARegularFile) {
    ASSERT_EQ(::mkfifo((folder() / "pipe").c_str(), 0600), 0);
    fs::create_directory(folder() / "images");
    fs::create_symlink("/dev/zero", folder() / "zero");
    const std::string bridge = kBridge;
    ExpectRefused(bridge + "FlashImage=pipe\n", "FlashImage: \"pipe\" is not a regular file");
    ExpectRefused(bridge + "FlashImage=images\n", "FlashImage: \"images\" is a folder, not a file");
    ExpectRefused(bridge + "FlashImage=missing.bin\n", "\"missing.bin\" does not exist");
    // A link to a device leaves the folder before it is anything else.
    ExpectRefused(bridge + "FlashImage=zero\n", "leads out of the world file's folder");
}

TEST_F(WorldFilesTest, AFlashImageIsReadUpToTheFlashSize) {
    Write(folder() / "big.bin", std::string(8192, '\x5A'));
    const auto result = Load(std::string(kBridge) + "FlashSize=4096\nFlashImage=big.bin\n");
    ASSERT_TRUE(result.ok()) << result.error;
    const auto& flash = result.spec->bridges.at(0).flash;
    EXPECT_EQ(flash.image, fs::canonical(folder() / "big.bin"));
    const auto bytes = sim::ReadFlashImage(flash);
    ASSERT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(bytes.front(), 0x5A);
}

// A spec built in code names any file: a device or FIFO still gives nothing
// rather than a read without end (or a wait for a writer).
TEST_F(WorldFilesTest, ReadingAFlashImageTakesNoDeviceOrFifo) {
    ASSERT_EQ(::mkfifo((folder() / "pipe").c_str(), 0600), 0);
    sim::FlashSpec flash;
    flash.size = 4096;
    for (const fs::path& file : {fs::path("/dev/zero"), folder() / "pipe", folder()}) {
        flash.image = file;
        EXPECT_TRUE(sim::ReadFlashImage(flash).empty()) << file;
    }
}

TEST_F(WorldFilesTest, AWorldFileMustBeARegularFileOfAWorldsSize) {
    ASSERT_EQ(::mkfifo((folder() / "pipe.ini").c_str(), 0600), 0);
    for (const fs::path& file : {fs::path("/dev/zero"), folder() / "pipe.ini", folder()}) {
        const auto result = sim::LoadWorldFile(file);
        ASSERT_FALSE(result.ok()) << file;
        EXPECT_NE(result.error.find(file.string() + ": is "), std::string::npos) << result.error;
    }
}

}  // namespace
