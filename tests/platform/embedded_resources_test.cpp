// The build step that embeds resource folders: a table generated from the
// fixture folders holds every file byte for byte, names it after the file
// without its extension under the folder's upper-case type, and leaves out
// hidden and README files.
#include "platform/embedded_resources.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes AllBytes() {
    Bytes bytes;
    for (int round = 0; round < 3; ++round) {
        for (int b = 0; b < 256; ++b) {
            bytes.push_back(static_cast<std::uint8_t>(b));
        }
    }
    bytes.push_back(0x00);
    return bytes;
}

Bytes Of(std::span<const std::uint8_t> span) {
    return Bytes(span.begin(), span.end());
}

TEST(EmbeddedResourcesTest, EveryFileOfTheFoldersIsOneResource) {
    std::set<std::string> names;
    for (const auto& resource : platform::EmbeddedResources()) {
        names.insert(std::string(resource.type) + "/" + resource.name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"FW/ALLBYTES", "FW/EMPTY", "FW/LOADER"}));

    EXPECT_EQ(Of(platform::FindEmbeddedResource("FW", "ALLBYTES")), AllBytes());
    EXPECT_EQ(Of(platform::FindEmbeddedResource("FW", "LOADER")),
              (Bytes{'Q', 'Z', ' ', 'l', 'o', 'a', 'd', 'e', 'r', 0x00, 0xFF}));
    // An empty file is there, and serves no bytes: as good as absent.
    EXPECT_TRUE(platform::FindEmbeddedResource("FW", "EMPTY").empty());
}

TEST(EmbeddedResourcesTest, TypeAndNameMustMatchExactly) {
    EXPECT_TRUE(platform::FindEmbeddedResource("fw", "ALLBYTES").empty());
    EXPECT_TRUE(platform::FindEmbeddedResource("FW", "allbytes").empty());
    EXPECT_TRUE(platform::FindEmbeddedResource("FW", "ALLBYTES.bin").empty());
    EXPECT_TRUE(platform::FindEmbeddedResource("FW", "README").empty());
    EXPECT_TRUE(platform::FindEmbeddedResource("XX", "LOADER").empty());
}

}  // namespace
