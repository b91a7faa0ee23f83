// Drives the decoding of the flash identification replies by every method.
#include <cstddef>
#include <cstdint>
#include <span>

#include "bridge/spi_flash_identification.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> reply(data, size);
    using bridge::FlashIdMethod;
    for (const auto method :
         {FlashIdMethod::Jedec9F, FlashIdMethod::Query90, FlashIdMethod::QueryAB,
          FlashIdMethod::Query15, FlashIdMethod::Id15, FlashIdMethod::IdABWithDummy}) {
        (void)bridge::DecodeFlashId(method, reply);
    }
    return 0;
}
