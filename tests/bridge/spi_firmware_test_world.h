#pragma once
// A bridge with an SPI flash of the named maker whose every byte holds an
// old firmware, for the SPI firmware programmers: what the flash holds
// afterwards is compared byte for byte with what each test expects.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/flash_makers.h"
#include "tests/bridge/bridge_world.h"
#include "tests/bridge/firmware_bytes.h"

namespace bridge_test {

inline constexpr std::uint32_t kSpiFlashBytes = 512 * 1024;

// The flash-channel sub-commands and sizes the SPI tests look for.
namespace spi_flash {
inline constexpr std::uint8_t kSubRead = 0x10;
inline constexpr std::uint8_t kSubWrite = 0x11;
inline constexpr std::uint8_t kSubBlockErase = 0x14;
inline constexpr std::uint32_t k16K = 0x4000;
inline constexpr std::uint32_t k32K = 0x8000;
inline constexpr std::uint32_t k64K = 0x10000;
using Addresses = std::vector<std::uint32_t>;
}  // namespace spi_flash

class SpiFirmwareWorld {
  public:
    explicit SpiFirmwareWorld(const std::string& maker = "MXIC", std::uint8_t chipType = 4)
        : world_(Spec(maker, chipType)), old_(FirmwareBytes(kSpiFlashBytes, 77)) {
        world_.bridge().inspect([&](sim::BridgeState& state) { state.flash.load(old_); });
        world_.forget();
    }

    BridgeWorld& world() { return world_; }
    const char* path() const { return world_.path(); }
    const Bytes& old() const { return old_; }
    Bytes flash() { return world_.bridge().flash(0, kSpiFlashBytes); }
    void plant(const sim::FlashDefects& defects) {
        world_.bridge().inspect([&](sim::BridgeState& state) { state.flash.setDefects(defects); });
    }
    // The old bytes from address on to the end of the flash.
    Bytes oldFrom(std::uint32_t address) const {
        return Slice(old_, address, kSpiFlashBytes - address);
    }

    // The addresses of the logged commands of a flash-channel sub-command.
    std::vector<std::uint32_t> addressesOf(std::uint8_t sub) {
        std::vector<std::uint32_t> addresses;
        for (const auto& record : world_.log()) {
            if (record.cdb[0] == 0xFF && record.cdb[1] == 0x04 && record.cdb[2] == sub) {
                addresses.push_back(static_cast<std::uint32_t>(record.cdb[3] << 16 |
                                                               record.cdb[4] << 8 | record.cdb[5]));
            }
        }
        return addresses;
    }

  private:
    static sim::BridgeSpec Spec(const std::string& maker, std::uint8_t chipType) {
        auto spec = BridgeWorld::Bridge(chipType);
        spec.flash = sim::FlashOfMaker(maker);
        return spec;
    }

    BridgeWorld world_;
    Bytes old_;
};

}  // namespace bridge_test
