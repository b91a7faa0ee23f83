/*
 * Builds a simulated platform from a world spec, installs it for the length of a test and sends
 * raw SCSI commands to its devices. SetUp loads small.ini and hands it to Start, which a test may
 * call again to swap in another world. The platform and the environment that installs it are
 * shared state, and the environment must be gone before its platform is replaced. Commands go
 * through send, which opens, transfers and closes in one call, so no handle outlives it. The free
 * functions find and load world files and lay out the command bytes by hand.
 */
#pragma once
// The emulator's tests run on worlds/small.ini (or a world given as text),
// installed as the platform on the virtual clock in a support::TestEnvironment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_device_io.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/world_loader.h"
#include "tests/support/sim_world.h"
#include "tests/support/test_environment.h"

namespace sim_test {

// QZ_SOURCE_DIR wins over the path built in at compile time. It counts as set even when empty, and
// paths are then relative to the working directory.
inline std::filesystem::path SourceDir() {
    const char* dir = std::getenv("QZ_SOURCE_DIR");
    return dir != nullptr ? dir : QZ_SOURCE_DIR_DEFAULT;
}

inline std::filesystem::path WorldFile(const std::string& name) {
    return SourceDir() / "tests/platform/sim/worlds" / name;
}

// Uses EXPECT because a function that returns a value cannot ASSERT. A bad file marks the test
// failed, and the test then runs on with a default WorldSpec.
inline sim::WorldSpec LoadOrFail(const std::filesystem::path& file) {
    auto loaded = sim::LoadWorldFile(file);
    EXPECT_TRUE(loaded.ok()) << loaded.error;
    return loaded.ok() ? std::move(*loaded.spec) : sim::WorldSpec{};
}

// The outcome of one raw pass-through command.
struct Sent {
    platform::CallOutcome call;
    // Stays 0 when the open fails, so look at call before trusting it.
    std::uint8_t scsiStatus = 0;
    // The length left in the request after the call, not the length asked for.
    std::uint32_t transferred = 0;
    std::vector<std::uint8_t> data;
};

class SimWorldTest : public ::testing::Test {
  protected:
    void SetUp() override { Start(LoadOrFail(WorldFile("small.ini"))); }
    void TearDown() override { environment_.reset(); }

    // Installs this world in place of the one before.
    void Start(sim::WorldSpec spec) {
        // The environment holds the old platform installed, so it ends before the next line
        // destroys that platform.
        environment_.reset();
        platform_ = std::make_unique<sim::SimPlatform>(support::InTestProcess(std::move(spec)),
                                                       support::ClockOptions());
        environment_.emplace(*platform_);
    }

    sim::World& world() { return platform_->world(); }
    sim::SimBridge& bridge(const std::string& name) { return world().bridge(name); }
    sim::VirtualClock& clock() { return *platform_->virtualClock(); }
    // The bridge's disk interface, or its optical drive when it shows no disk.
    std::string diskPath(const std::string& name) {
        const auto disk = world().interfacePathOf(name, sim::InterfaceKind::Disk);
        return disk.empty() ? world().interfacePathOf(name, sim::InterfaceKind::Cdrom) : disk;
    }

    // Opens the path, sends one CDB (12 bytes unless given) and closes again.
    Sent send(const std::string& path, std::vector<std::uint8_t> cdb,
              platform::DataDirection direction, std::uint32_t length,
              std::vector<std::uint8_t> out = {}) {
        // A failed open returns early with its error code, an empty buffer and nothing to close.
        auto& io = platform_->deviceIo();
        platform::ErrorCode error = 0;
        const auto handle = io.open(path.c_str(), platform::DeviceAccess::ReadWrite, &error);
        Sent sent;
        if (handle == platform::kInvalidDevice) {
            sent.call = {false, error};
            return sent;
        }
        // An In buffer starts as length zero bytes, so bytes the device did not write read as
        // zero.
        sent.data =
            direction == platform::DataDirection::In ? std::vector<std::uint8_t>(length) : out;
        // Pads Out data with zeros up to length and never cuts it: 3 bytes sent with length 8 gain
        // 5 zeros.
        sent.data.resize(std::max<std::size_t>(sent.data.size(), length));
        platform::ScsiPassThroughRequest request;
        // The CDB is copied whole, so it must fit the request's array.
        request.cdbLength = static_cast<std::uint8_t>(cdb.size());
        std::copy(cdb.begin(), cdb.end(), request.cdb.begin());
        request.direction = direction;
        request.dataTransferLength = length;
        request.dataBuffer = length != 0 ? sent.data.data() : nullptr;
        sent.call = io.passThrough(handle, request);
        // passThrough takes the request as input and output, so status and length are read from it
        // afterwards.
        sent.scsiStatus = request.scsiStatus;
        sent.transferred = request.dataTransferLength;
        io.close(handle);
        return sent;
    }

    Sent in(const std::string& path, std::vector<std::uint8_t> cdb, std::uint32_t length) {
        return send(path, std::move(cdb), platform::DataDirection::In, length);
    }
    Sent out(const std::string& path, std::vector<std::uint8_t> cdb,
             std::vector<std::uint8_t> data) {
        // Taken before data is moved from, since the order in which the arguments below are
        // evaluated is not fixed.
        const auto length = static_cast<std::uint32_t>(data.size());
        return send(path, std::move(cdb), platform::DataDirection::Out, length, std::move(data));
    }

    // Declared before environment_, so that it is destroyed after it.
    std::unique_ptr<sim::SimPlatform> platform_;
    std::optional<support::TestEnvironment> environment_;  // installs platform_
};

// Task-file CDBs the tests send by hand.
inline std::vector<std::uint8_t> ReadMemoryCdb(std::uint16_t address, std::uint16_t length) {
    // Length and address go in high byte first: address 0x720F and length 0x0200 give 02 00 in
    // bytes 3 and 4 and 72 0F in bytes 6 and 7.
    return {0xDF,
            0x10,
            0,
            static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length),
            0,
            static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address),
            0,
            0,
            0,
            0xFD};
}
inline std::vector<std::uint8_t> FlashCdb(std::uint8_t flags, std::uint32_t address,
                                          std::uint16_t length, std::uint8_t op) {
    // The address takes three bytes, 8 to 10, so 0x012345 becomes 01 23 45 and bits above 23 are
    // dropped.
    return {0xDF,
            flags,
            0,
            static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length),
            0,
            0,
            0,
            static_cast<std::uint8_t>(address >> 16),
            static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address),
            op};
}
inline std::vector<std::uint8_t> IdentifyCdb(std::uint8_t device, std::uint8_t command) {
    // The length is fixed at 0x0200, 512 bytes, the size of one IDENTIFY data block.
    return {0xDF, 0x10, 0, 0x02, 0x00, 0, 0, 0, 0, 0, device, command};
}

// A world text's keys under test: the world loads (error empty), or its
// error names the fault (contains error).
struct KeyCase {
    const char* keys;
    const char* error;
};

inline void ExpectLoadsOrNames(const std::string& worldText, const std::string& error) {
    const auto result = sim::ParseWorld(worldText);
    if (error.empty()) {
        EXPECT_TRUE(result.ok()) << result.error;
    } else {
        EXPECT_NE(result.error.find(error), std::string::npos) << result.error;
    }
}

}  // namespace sim_test
