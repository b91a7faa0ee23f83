#pragma once
// The fuzz targets' checks: a broken promise stops the run at once, with the
// input that broke it saved by the fuzzer.
#include <cstddef>
#include <cstring>

namespace fuzz {

inline void TrapUnless(bool promise) {
    if (!promise) {
        __builtin_trap();
    }
}

// A text field must hold its terminator somewhere inside it.
inline void TrapUnlessTerminated(const char* field, std::size_t size) {
    TrapUnless(std::memchr(field, '\0', size) != nullptr);
}

template <std::size_t N>
void TrapUnlessTerminated(const char (&field)[N]) {
    TrapUnlessTerminated(field, N);
}

}  // namespace fuzz
