/*
 * Picks the comparison routine from the chip type's verification route and returns its result
 * unchanged. The clone choice reaches the 256 KB routine alone.
 */
#include "bridge/firmware_verification.h"

#include "records/chip_traits.h"

namespace bridge {

int VerifyFirmware(const char* path, const char* fileName, records::ChipType chipType,
                   bool cloneProduct) {
    using records::FirmwareVerifyRoute;
    switch (records::ChipTraitsOf(chipType).firmwareVerify) {
        case FirmwareVerifyRoute::Spi32K:
            return VerifyFirmware32K(path, fileName);
        case FirmwareVerifyRoute::SpiSkipHeader:
            return VerifyFirmwareSkipHeader(path, fileName, 0);
        case FirmwareVerifyRoute::DfSkipHeader:
            // Same routine as the SPI case; the last argument switches it to the DF flash
            // commands.
            return VerifyFirmwareSkipHeader(path, fileName, 1);
        case FirmwareVerifyRoute::DfCrc48K:
            return VerifyFirmwareCrc48K(path, fileName);
        case FirmwareVerifyRoute::Parallel64K:
            return VerifyFirmware64K(path, fileName);
        case FirmwareVerifyRoute::Banks256K:
            return VerifyFirmware256K(path, fileName, cloneProduct);
        case FirmwareVerifyRoute::Bank50K:
            return VerifyFirmware50K(path, fileName);
        case FirmwareVerifyRoute::None:
            // A chip type without a route counts as not verified, so the caller sees the same 0 as
            // for a mismatch.
            return 0;
    }
    return 0;
}

}  // namespace bridge
