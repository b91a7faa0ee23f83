#pragma once
// The benchmark programs' own size flags, taken out of the arguments before
// Google Benchmark reads the rest.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

// Takes "--name=N" out of the arguments; fallback when it is not there.
inline std::int64_t TakeFlag(int& argc, char** argv, const char* name, std::int64_t fallback) {
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
            const std::int64_t value = std::atoll(argv[i] + prefix.size());
            for (int j = i; j + 1 < argc; ++j) {
                argv[j] = argv[j + 1];
            }
            --argc;
            return value;
        }
    }
    return fallback;
}

}  // namespace bench
