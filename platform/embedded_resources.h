#pragma once
// The resources the build embeds in the program: every file of resources/fw
// (and of the build's own resources/fw, where build steps put theirs) becomes
// one resource of type "FW", named after the file without its extension.
// Both system backends serve them; the simulated one lets a test put its own
// in front.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

struct EmbeddedResource {
    const char* type;
    const char* name;
    const std::uint8_t* data;
    std::size_t size;
};

// The generated table, in folder and file-name order.
std::span<const EmbeddedResource> EmbeddedResources();

// The resource's bytes; empty when the program carries none of that type and
// name (names compare exactly, as the resource compiler's upper-case ones do).
std::span<const std::uint8_t> FindEmbeddedResource(std::string_view type, std::string_view name);

}  // namespace platform
