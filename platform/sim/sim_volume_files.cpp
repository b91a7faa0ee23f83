/*
 * Opens files of the simulated volumes as wrapped host files. Opening copies the current plan,
 * finds the volume whose folder holds the file along with its free space, and gives both to the
 * wrapper, so later plan changes do not touch files already open. Each transfer is first shortened
 * to the planned stop, and for writes to the room left, then done by the host file; what really
 * moved advances the position and the world's clock.
 */
#include "platform/sim/sim_volume_files.h"

#include <algorithm>

#include "platform/host/system_calls.h"
#include "platform/host/uncached_file.h"
#include "platform/sim/partition_volumes.h"
#include "platform/sim/sim_world.h"

namespace sim {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

bool Inside(const std::filesystem::path& folder, const std::filesystem::path& file) {
    // Compares path components without touching the disk: "/w/vol2/a" is not inside "/w/vol", and
    // "/w/vol/../a" is normalised out of it. The folder itself does not count, and links are not
    // followed.
    const auto relative = file.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// Clock time for moving bytes at a rate; 0 when the rate is 0.
std::uint32_t TransferMs(std::uint64_t bytes, std::uint32_t miBPerSecond) {
    // 256 MiB at 128 MiB/s gives 2000 ms; fractions of a millisecond are dropped.
    return miBPerSecond == 0 ? 0 : static_cast<std::uint32_t>(bytes * 1000 / (miBPerSecond * kMiB));
}

// Where a transfer of length bytes at position must stop: at a planned stop
// and (for writes) where the volume is full, on an alignment boundary.
std::size_t Limited(std::size_t length, std::uint64_t position, std::optional<std::uint64_t> stop) {
    if (!stop) {
        return length;
    }
    // A position at or past the stop leaves 0 instead of wrapping round. With an alignment of
    // 4096, for example, 8192 bytes at position 4096 with a stop at 10000 have 5904 left and are
    // cut to 4096.
    const std::uint64_t left = *stop > position ? *stop - position : 0;
    const std::uint64_t allowed = std::min<std::uint64_t>(length, left);
    return static_cast<std::size_t>(allowed / platform::kUncachedAlignment *
                                    platform::kUncachedAlignment);
}

class SimVolumeFile final : public platform::UncachedFile {
  public:
    SimVolumeFile(std::unique_ptr<platform::UncachedFile> host, VolumeFilePlan plan,
                  SimClock& clock, std::uint64_t room, std::filesystem::path path,
                  platform::UncachedOpen how)
        : host_(std::move(host)),
          plan_(std::move(plan)),
          clock_(clock),
          room_(room),
          path_(std::move(path)),
          how_(how) {}
    ~SimVolumeFile() override {
        // The host file must be closed before the callback runs, so that the callback finds it no
        // longer held open by this object.
        host_.reset();
        if (plan_.afterClose) {
            plan_.afterClose(path_, how_);
        }
    }
    SimVolumeFile(const SimVolumeFile&) = delete;
    SimVolumeFile& operator=(const SimVolumeFile&) = delete;

    std::size_t write(const std::uint8_t* data, std::size_t length) override {
        std::size_t allowed = Limited(length, position_, plan_.writeStopsAt);
        // The room was measured before the file was opened and is compared with the position, so
        // it caps the offset writes can reach.
        allowed = Limited(allowed, position_, room_);
        const std::size_t moved = allowed == 0 ? 0 : host_->write(data, allowed);
        return Moved(moved, plan_.writeMiBPerSecond);
    }
    std::size_t read(std::uint8_t* data, std::size_t length) override {
        const std::size_t allowed = Limited(length, position_, plan_.readStopsAt);
        const std::size_t moved = allowed == 0 ? 0 : host_->read(data, allowed);
        for (const std::uint64_t offset : plan_.corruptReadAt) {
            // The first test keeps the unsigned subtraction from wrapping. At position 4096 with
            // 4096 bytes moved, offset 5000 flips data[904]; Moved must come after this loop, as
            // it advances the position.
            if (offset >= position_ && offset - position_ < moved) {
                data[offset - position_] ^= 0xFF;
            }
        }
        return Moved(moved, plan_.readMiBPerSecond);
    }
    bool finish() override { return host_->finish(); }
    bool bypassesCache() const override { return host_->bypassesCache(); }

  private:
    std::size_t Moved(std::size_t moved, std::uint32_t miBPerSecond) {
        position_ += moved;
        if (const std::uint32_t ms = TransferMs(moved, miBPerSecond); ms != 0) {
            clock_.elapse(ms);
        }
        return moved;
    }

    std::unique_ptr<platform::UncachedFile> host_;
    const VolumeFilePlan plan_;
    SimClock& clock_;
    const std::uint64_t room_;
    const std::filesystem::path path_;
    const platform::UncachedOpen how_;
    std::uint64_t position_ = 0;
};

}  // namespace

void VolumeFiles::setPlan(VolumeFilePlan plan) {
    std::lock_guard lock(mutex_);
    plan_ = std::move(plan);
}

std::optional<std::uint64_t> VolumeFiles::roomFor(const std::filesystem::path& hostFile) {
    for (const VolumeEntry* volume : world_.volumes()) {
        const auto content = world_.partitionVolumes().content(*volume);
        if (content.fileSystem.empty() || !Inside(content.folder, hostFile)) {
            continue;
        }
        const auto free = volumes_.freeSpace(volume->letter);
        // If the volume stops answering between the two lookups, the room is 0: the file may still
        // open, but writes move nothing.
        return free ? free->freeBytesAvailable : 0;
    }
    return std::nullopt;
}

std::unique_ptr<platform::UncachedFile> VolumeFiles::open(const std::filesystem::path& hostFile,
                                                          platform::UncachedOpen how) {
    // The lock covers only the copy, so setPlan need not wait for the folder scan and the host's
    // open.
    const VolumeFilePlan plan = [&] {
        std::lock_guard lock(mutex_);
        return plan_;
    }();
    const bool creating = how == platform::UncachedOpen::CreateNew;
    const auto room = roomFor(hostFile);
    // Only a file outside every volume is refused for want of room; a full volume has room 0 and
    // its files still open for reading.
    if (!room || (creating ? plan.refuseCreate : plan.refuseRead)) {
        return nullptr;
    }
    auto opened = host::OpenUncachedFile(host::HostSystemCalls(), hostFile, how);
    if (!opened) {
        return nullptr;
    }
    return std::make_unique<SimVolumeFile>(std::move(opened), plan, world_.clock(), *room, hostFile,
                                           how);
}

}  // namespace sim
