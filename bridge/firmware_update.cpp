/*
 * Sends a firmware update to the SPI, parallel flash or disk writer that the chip's traits name
 * and passes that writer's result back. The disk writer comes in as a function pointer, so this
 * code needs no link to the disk side. A chip type without a route ends in a message box and 0.
 */
#include "bridge/firmware_update.h"

#include <string>

#include "bridge/parallel_firmware_update.h"
#include "bridge/spi_firmware_update.h"
#include "platform/platform.h"
#include "records/chip_traits.h"

namespace bridge {
namespace {

int RefuseFirmwareUpdate() {
    platform::MessageRequest request;
    request.text = std::string(kNoFirmwareUpdateText);
    request.caption = std::string(kNoFirmwareUpdateCaption);
    request.buttons = platform::MessageButtons::Ok;
    request.hasOwner = false;
    platform::current().dialogs().messageBox(request);
    return 0;
}

}  // namespace

int UpdateFirmware(const char* path, records::ChipType chipType, std::int8_t parallelFlashType,
                   std::span<const std::uint8_t> firmware, DiskFirmwareWriter writeToDisk) {
    using records::FirmwareUpdateRoute;
    switch (records::ChipTraitsOf(chipType).firmwareUpdate) {
        case FirmwareUpdateRoute::SpiFlash:
            return UpdateFirmwareSpi(path, firmware);
        case FirmwareUpdateRoute::ParallelFlash:
            return UpdateFirmwareParallel(path, parallelFlashType, firmware);
        case FirmwareUpdateRoute::Disk:
            // A null writer gives 0 without the refusal message, since the chip type does have a
            // route.
            return writeToDisk != nullptr ? writeToDisk(path, chipType, firmware) : 0;
        case FirmwareUpdateRoute::None:
            break;
    }
    return RefuseFirmwareUpdate();
}

}  // namespace bridge
