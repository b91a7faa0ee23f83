#pragma once
// The manufacturing loaders the program carries as resources of type "FW":
// device data a bridge in its ROM state takes before the product firmware,
// sent unchanged. Chip types 21-24 pick theirs by the ROM variant and model
// letter of their firmware info; chip type 25 always takes "QZR947_ROM0_MFG".
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "records/firmware_info.h"

namespace bridge {

inline constexpr const char* kMfgLoaderType = "FW";
inline constexpr std::size_t kMfgLoaderBytes = 65536;
inline constexpr std::size_t kQzr947LoaderBytes = 0xC400;

struct MfgLoader {
    int selector = 0;              // LoadMfgImage's; 0 for the loader of chip type 25
    std::uint8_t romVariant = 0;   // firmware info byte 7
    std::uint8_t modelLetter = 0;  // firmware info byte 5
    std::string_view name;
    std::size_t bytes = 0;
};

inline constexpr MfgLoader kMfgLoaders[] = {
    {1, 0, 'a', "QZR921_ROM0_MFG", kMfgLoaderBytes},
    {2, 0, 'b', "QZR922_ROM0_MFG", kMfgLoaderBytes},
    {11, 1, 'a', "QZR921_ROM1_MFG", kMfgLoaderBytes},
    {12, 1, 'b', "QZR922_ROM1_MFG", kMfgLoaderBytes},
    {13, 1, 'c', "QZR923_ROM1_MFG", kMfgLoaderBytes},
    {15, 1, 'e', "QZR925_ROM1_MFG", kMfgLoaderBytes},
};
inline constexpr MfgLoader kQzr947Loader = {0, 0, 0, "QZR947_ROM0_MFG", kQzr947LoaderBytes};

// The selector for the firmware info's bytes 7 and 5; 0 when none fits.
int MfgLoaderSelectorOf(const records::FirmwareInfo& info);

// Copies n bytes of the loader from start to the destination's beginning:
// n = count when count is not 0 and start + count fits the resource, else
// the rest from start. Returns the resource's size; 0 when the selector
// names none or the resource is missing. A resource that is not of its
// loader's size, or an n the destination cannot hold, copies nothing (and
// the latter returns 0).
std::size_t LoadMfgImage(std::span<std::uint8_t> destination, std::size_t start, std::size_t count,
                         int selector);
std::size_t LoadMfgImageQZR947(std::span<std::uint8_t> destination, std::size_t start,
                               std::size_t count);

}  // namespace bridge
