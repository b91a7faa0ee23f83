// A world removes the folders it made for its run (its disk images, its lock
// files) when it goes and when SIGINT or SIGTERM ends the process, and
// leaves every folder that was there before or that the world file names.
#include "platform/sim/run_folders.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "sim_world_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::unique_ptr<sim::SimPlatform> StartSmallWorld() {
    return std::make_unique<sim::SimPlatform>(
        sim_test::LoadOrFail(sim_test::WorldFile("small.ini")));
}

TEST(RunFolders, AWorldRemovesTheFoldersItMadeWhenItGoes) {
    auto platform = StartSmallWorld();
    const fs::path disks = platform->world().diskFolder();
    const fs::path locks = platform->simSystem().mutexFolder();
    ASSERT_TRUE(platform->simSystem().openNamedMutex("Global\\x"));
    EXPECT_TRUE(fs::exists(disks / "disk-master.img"));
    EXPECT_TRUE(fs::exists(locks / "Global_x.lock"));
    platform.reset();
    EXPECT_FALSE(fs::exists(disks));
    EXPECT_FALSE(fs::exists(locks));
}

// Worlds alive at one time share the process's lock folder: it goes with the last.
TEST(RunFolders, TheSharedLockFolderGoesWithTheLastWorld) {
    auto first = StartSmallWorld();
    auto second = StartSmallWorld();
    const fs::path locks = first->simSystem().mutexFolder();
    EXPECT_EQ(second->simSystem().mutexFolder(), locks);
    first.reset();
    EXPECT_TRUE(fs::exists(locks));
    second.reset();
    EXPECT_FALSE(fs::exists(locks));
}

TEST(RunFolders, ALockFolderThatWasThereBeforeStays) {
    const fs::path locks = sim::DefaultMutexFolder();
    fs::create_directories(locks);
    StartSmallWorld().reset();
    EXPECT_TRUE(fs::exists(locks));
    fs::remove_all(locks);
}

// Folders a world file names are the user's, made by the world or not.
TEST(RunFolders, FoldersTheWorldFileNamesStay) {
    std::random_device random;
    const auto tag = std::to_string(random());
    const fs::path top = fs::temp_directory_path() / ("qz-run-folders-" + tag);
    fs::create_directories(top);
    std::string text;
    {
        std::ifstream in(sim_test::WorldFile("small.ini"));
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto world = text.find("[world]\n");
    ASSERT_NE(world, std::string::npos);
    text.insert(world + 8, "DiskFolder=disks\nMutexFolder=qz-run-folders-locks-" + tag + "\n");
    std::ofstream(top / "w.ini") << text;
    auto platform = std::make_unique<sim::SimPlatform>(sim_test::LoadOrFail(top / "w.ini"));
    const fs::path locks = platform->simSystem().mutexFolder();
    ASSERT_TRUE(platform->simSystem().openNamedMutex("m"));
    platform.reset();
    EXPECT_TRUE(fs::exists(top / "disks" / "disk-master.img"));
    EXPECT_TRUE(fs::exists(locks / "m.lock"));
    fs::remove_all(top);
    fs::remove_all(locks);
}

struct Child {
    pid_t pid = 0;
    FILE* output = nullptr;
};

Child Spawn(const fs::path& world) {
    int pipeEnds[2];
    EXPECT_EQ(::pipe(pipeEnds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const std::string program = QZ_SIGNAL_CHILD;
    const std::string worldArg = world.string();
    char* args[] = {const_cast<char*>(program.c_str()), const_cast<char*>(worldArg.c_str()),
                    nullptr};
    Child child;
    EXPECT_EQ(posix_spawn(&child.pid, program.c_str(), &actions, nullptr, args, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    child.output = ::fdopen(pipeEnds[0], "r");
    return child;
}

std::string ReadLine(FILE* from) {
    char line[4096] = {};
    if (std::fgets(line, sizeof line, from) == nullptr) {
        return {};
    }
    std::string text(line);
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

class SignalCleanupTest : public ::testing::TestWithParam<int> {};

// The child names its folders once they are made, so the signal is sent
// while they exist: its lines order the two processes, no sleep needed.
TEST_P(SignalCleanupTest, RemovesTheRunFoldersAndExitsWith128PlusTheSignal) {
    Child child = Spawn(sim_test::WorldFile("small.ini"));
    ASSERT_GT(child.pid, 0);
    const fs::path disks = ReadLine(child.output);
    const fs::path locks = ReadLine(child.output);
    std::fclose(child.output);
    ASSERT_FALSE(disks.empty() || locks.empty()) << "the child did not start its world";
    EXPECT_TRUE(fs::exists(disks / "disk-master.img"));
    EXPECT_TRUE(fs::exists(locks / "Global_child.lock"));
    ASSERT_EQ(::kill(child.pid, GetParam()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam());
    EXPECT_FALSE(fs::exists(disks));
    EXPECT_FALSE(fs::exists(locks));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalCleanupTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "Term" : "Int"; });

}  // namespace
