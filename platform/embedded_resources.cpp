/*
 * Scans the table in order, so the first of two equal entries wins; the bytes are viewed, not
 * copied.
 */
#include "platform/embedded_resources.h"

namespace platform {

std::span<const std::uint8_t> FindEmbeddedResource(std::string_view type, std::string_view name) {
    for (const EmbeddedResource& resource : EmbeddedResources()) {
        if (type == resource.type && name == resource.name) {
            return {resource.data, resource.size};
        }
    }
    return {};
}

}  // namespace platform
