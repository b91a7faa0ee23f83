// The named mutex: a lock shared by every opener of the name, in this process
// or another, and kept inside its folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "fake_sysfs.h"
#include "platform/linux/linux_system.h"
#include "tests/support/second_locker.h"

namespace {

// Checks the named mutex of LinuxSystem with real system calls on lock files in a temporary
// folder. A test locks through the mutex object, then asks from outside whether the lock is free:
// by a fresh open of the file, from a child process, or through a second locker. SetUp must create
// the folder first, because the system object is only given its path. The members are built in
// order, each from those above it.
class NamedMutex : public ::testing::Test {
  protected:
    linuxtest::TempFolder top;
    std::string folder = top.path() + "/locks";
    host::SystemCalls calls = host::RealSystemCalls();
    linuxbackend::LinuxSystem system{calls, folder};

    void SetUp() override { std::filesystem::create_directory(folder); }

    // Whether an opener outside the mutex object could take the lock now.
    bool FreeForAnotherOpener(const std::string& name) {
        // flock belongs to the open file description, so a fresh open competes with the mutex even
        // within this process. Without O_CREAT the open also demands that openNamedMutex has made
        // the file.
        const int fd = ::open((folder + "/" + name + ".lock").c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
        // Another errno, such as EBADF after a failed open, must not pass for "held".
        EXPECT_TRUE(free || errno == EWOULDBLOCK);
        ::close(fd);
        // Closing the descriptor has dropped a lock the probe won, so asking leaves the mutex as
        // it was.
        return free;
    }
};

TEST_F(NamedMutex, HoldsOffAnotherOpenerUntilUnlocked) {
    auto mutex = system.openNamedMutex("RAREVEvari");
    ASSERT_NE(mutex, nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder + "/RAREVEvari.lock"));
    mutex->lock();
    EXPECT_FALSE(FreeForAnotherOpener("RAREVEvari"));
    mutex->unlock();
    EXPECT_TRUE(FreeForAnotherOpener("RAREVEvari"));
}

TEST_F(NamedMutex, ExcludesAnotherProcess) {
    auto mutex = system.openNamedMutex("RAREVEvari");
    ASSERT_NE(mutex, nullptr);
    mutex->lock();
    const auto childCanLock = [&] {
        const pid_t child = fork();
        if (child == 0) {
            // The child opens the name and file afresh: a descriptor inherited through fork shares
            // the parent's description, and flock on it would succeed.
            linuxbackend::LinuxSystem childSystem(calls, folder);
            auto own = childSystem.openNamedMutex("RAREVEvari");
            const int fd = ::open((folder + "/RAREVEvari.lock").c_str(), O_RDWR);
            // _exit keeps the child from running the rest of the test or the parent's exit
            // handlers.
            _exit(own != nullptr && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_FALSE(childCanLock());
    mutex->unlock();
    EXPECT_TRUE(childCanLock());
}

TEST_F(NamedMutex, ASecondObjectOfTheNameWaitsForTheFirst) {
    auto first = system.openNamedMutex("RAREVEvari");
    auto second = system.openNamedMutex("RAREVEvari");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both objects live in one process, so a lock owned per process, like fcntl's, would let the
    // second through.
    const auto seen = support::WatchSecondLocker(*first, *second);
    EXPECT_TRUE(seen.heldOff) << "the second object got the lock while the first held it";
    EXPECT_TRUE(seen.gotThrough);
}

TEST_F(NamedMutex, ThreadsSharingOneObjectExcludeEachOther) {
    auto mutex = system.openNamedMutex("RAREVEvari");
    ASSERT_NE(mutex, nullptr);
    const auto seen = support::WatchSecondLocker(*mutex, *mutex);
    EXPECT_TRUE(seen.heldOff) << "another thread got the lock while the first held it";
    EXPECT_TRUE(seen.gotThrough);
}

TEST_F(NamedMutex, TheOwnerMayLockAgainAndHoldsItUntilTheLastUnlock) {
    auto mutex = system.openNamedMutex("RAREVEvari");
    ASSERT_NE(mutex, nullptr);
    mutex->lock();
    // The second lock must return at once; the depth then goes 2, 1, 0, and the file is free only
    // at 0.
    mutex->lock();
    mutex->unlock();
    EXPECT_FALSE(FreeForAnotherOpener("RAREVEvari"));
    mutex->unlock();
    EXPECT_TRUE(FreeForAnotherOpener("RAREVEvari"));
}

TEST_F(NamedMutex, RefusesNamesThatLeaveTheFolderOrAreNoFileName) {
    // The 251 characters plus ".lock" make 256 bytes, one over the Linux limit of 255 for a file
    // name; 250 still fit. The embedded null would cut the path short after "a".
    const std::string refused[] = {
        "",
        ".",
        "..",
        "../escape",
        "a/b",
        "/tmp/escape",
        "escape/..",
        std::string("a\0b", 3),
        std::string(251, 'x'),
    };
    for (const auto& name : refused) {
        EXPECT_EQ(system.openNamedMutex(name), nullptr) << name;
    }
    // "../escape" would have landed here, beside the folder, where the emptiness check below
    // cannot see it.
    EXPECT_FALSE(std::filesystem::exists(top.path() + "/escape.lock"));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(NamedMutex, KeepsOtherNamesInsideTheFolder) {
    // A backslash is an ordinary character in a Linux file name, and dots matter only when they
    // are the whole name.
    const std::string accepted[] = {"Global\\RAREVEvari", "..hidden", "a..b",
                                    std::string(250, 'x')};
    for (const auto& name : accepted) {
        EXPECT_NE(system.openNamedMutex(name), nullptr) << name;
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + name + ".lock")) << name;
    }
}

TEST_F(NamedMutex, AFolderThatCannotHoldTheLockFileGivesNone) {
    linuxbackend::LinuxSystem nowhere(calls, top.path() + "/no/such/folder");
    EXPECT_EQ(nowhere.openNamedMutex("RAREVEvari"), nullptr);
}

}  // namespace
