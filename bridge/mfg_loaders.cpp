/*
 * Finds a manufacturing loader in the table and copies a slice of its resource into the caller's
 * buffer. The firmware info is first turned into a selector, which the load call then looks up
 * again in the same table; the loader of chip type 25 skips that lookup and goes straight to the
 * shared copy routine.
 */
#include "bridge/mfg_loaders.h"

#include <algorithm>
#include <string>

#include "platform/platform.h"

namespace bridge {
namespace {

const MfgLoader* LoaderOfSelector(int selector) {
    const auto found =
        std::find_if(std::begin(kMfgLoaders), std::end(kMfgLoaders),
                     [&](const MfgLoader& loader) { return loader.selector == selector; });
    return found == std::end(kMfgLoaders) ? nullptr : &*found;
}

std::size_t Load(const MfgLoader& loader, std::span<std::uint8_t> destination, std::size_t start,
                 std::size_t count) {
    const auto resource =
        platform::current().system().resource(kMfgLoaderType, std::string(loader.name));
    if (resource.empty()) {
        return 0;
    }
    // A loader of another size is not the device data it names: copy none of it.
    if (resource.size() != loader.bytes || start > resource.size()) {
        // This returns the real size although nothing was copied, so a nonzero result alone does
        // not prove that the destination was filled. Testing start here also keeps the subtraction
        // below from wrapping.
        return resource.size();
    }
    const std::size_t rest = resource.size() - start;
    // With 65536 bytes and start 0xF000 the rest is 0x1000, so a count of 0x2000 or of 0 copies
    // 0x1000.
    const std::size_t n = count != 0 && count <= rest ? count : rest;
    if (n > destination.size()) {
        return 0;
    }
    std::copy_n(resource.begin() + static_cast<std::ptrdiff_t>(start), n, destination.begin());
    return resource.size();
}

}  // namespace

int MfgLoaderSelectorOf(const records::FirmwareInfo& info) {
    const std::uint8_t variant = info.bytes[records::kFirmwareInfoRomVariant];
    const std::uint8_t letter = info.bytes[records::kFirmwareInfoModelLetter];
    for (const MfgLoader& loader : kMfgLoaders) {
        if (loader.romVariant == variant && loader.modelLetter == letter) {
            return loader.selector;
        }
    }
    // Variant 1 with 'c' gives 13, but variant 0 with 'c' has no entry. No table entry uses
    // selector 0, so passing it on to LoadMfgImage loads nothing.
    return 0;
}

std::size_t LoadMfgImage(std::span<std::uint8_t> destination, std::size_t start, std::size_t count,
                         int selector) {
    const MfgLoader* loader = LoaderOfSelector(selector);
    return loader == nullptr ? 0 : Load(*loader, destination, start, count);
}

std::size_t LoadMfgImageQZR947(std::span<std::uint8_t> destination, std::size_t start,
                               std::size_t count) {
    return Load(kQzr947Loader, destination, start, count);
}

}  // namespace bridge
