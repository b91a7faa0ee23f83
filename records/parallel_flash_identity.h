#pragma once
// What the worker fills for a bridge of the parallel-flash family before
// its configuration is programmed: the IDs as hexadecimal texts, the three
// USB strings, and whether the manufacturer text names the drive instead.
// Texts are NUL-terminated.
#include <cstdint>

namespace records {

struct ParallelFlashIdentity {
    char vendorId[10] = {};
    char productId[10] = {};
    char manufacturer[70] = {};
    char product[70] = {};
    char serial[70] = {};
    // Non-zero: the manufacturer string reads "Quazent", and the
    // manufacturer text becomes the INQUIRY vendor and product.
    std::int32_t MapToHDName = 0;
};

}  // namespace records
