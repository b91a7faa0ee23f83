/*
 * Checks that the log folder has one lock holder at a time and that a refusal is shown in a
 * message box. LockLogFolder hands back an owning pointer, and the folder stays locked until that
 * pointer is reset. A null return comes with one of two texts, for a folder in use or for a lock
 * file that could not be opened.
 */
#include "station/log_folder_lock.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "station/station_paths.h"
#include "tests/station/station_world.h"

namespace {

using station_test::StationWorld;

// Two holders in one process are two openers of the lock file, refused as a
// second station's process is.
TEST(LogFolderLock, ASecondHolderOfTheFolderIsRefusedUntilTheFirstLetsGo) {
    StationWorld world;
    ASSERT_TRUE(station::EnsureLogFolder());
    auto first = station::LockLogFolder();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(std::filesystem::exists(station::LogFolder() / station::kLogFolderLockName));
    EXPECT_TRUE(world.messages().empty());

    EXPECT_EQ(station::LockLogFolder(), nullptr);
    EXPECT_EQ(world.messages(), std::vector<std::string>{station::LogFolderInUseText()});
    EXPECT_EQ(world.boxes()[0].caption, "Error");
    EXPECT_NE(station::LogFolderInUseText().find(station::LogFolder().string()), std::string::npos);

    first.reset();
    world.forgetMessages();
    EXPECT_NE(station::LockLogFolder(), nullptr);
    EXPECT_TRUE(world.messages().empty());
}

TEST(LogFolderLock, ALockFileThatCannotBeOpenedIsReported) {
    StationWorld world;
    // A directory under the lock file's name makes opening it fail with no other holder about.
    std::filesystem::create_directories(station::LogFolder() / station::kLogFolderLockName);
    EXPECT_EQ(station::LockLogFolder(), nullptr);
    EXPECT_EQ(world.messages(), std::vector<std::string>{station::LogFolderLockErrorText()});
}

}  // namespace
