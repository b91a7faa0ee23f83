/*
 * Collects the disk and CD-ROM interfaces of the platform's device tree into records and prints
 * one line for each. ListBridges walks both classes and has Examine send two queries to every
 * path, INQUIRY and the status word; PrintBridges works from the stored results alone. A failed
 * query is noted in its own flag, so the interface stays in the list.
 */
#include "station/bridge_listing.h"

#include <array>
#include <cstdio>

#include "base/byte_order.h"
#include "bridge/taskfile_commands.h"
#include "platform/platform.h"

namespace station {
namespace {

// Reaches exactly to the end of the last field Examine cuts out, four bytes at offset 36.
constexpr std::uint8_t kInquiryBytes = 40;

// Fixed-width INQUIRY fields are blank-padded and need not be terminated.
std::string Field(const std::array<std::uint8_t, kInquiryBytes>& data, std::size_t offset,
                  std::size_t length) {
    std::string text;
    for (std::size_t i = offset; i < offset + length; ++i) {
        const auto c = static_cast<char>(data[i]);
        // Bytes from 0x80 up become dots whether char is signed or not. A NUL becomes a dot too,
        // so the trimming below, which drops trailing blanks only, leaves it visible.
        text += (c >= 0x20 && c < 0x7F) ? c : '.';
    }
    const auto end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

ListedBridge Examine(const std::string& path, bool isCdrom) {
    ListedBridge bridge;
    bridge.path = path;
    bridge.isCdrom = isCdrom;
    std::array<std::uint8_t, kInquiryBytes> inquiry{};
    // Name lookup before :: passes over variables, so bridge:: still means the namespace despite
    // the local of the same name.
    bridge.inquiryOk = bridge::ReadInquiryData(path.c_str(), inquiry.data(), kInquiryBytes) == 1;
    if (bridge.inquiryOk) {
        bridge.vendor = Field(inquiry, 8, 8);
        bridge.product = Field(inquiry, 16, 16);
        bridge.revision = Field(inquiry, 32, 4);
        bridge.chipCode = Field(inquiry, 36, 4);
    }
    std::uint8_t status[2] = {};
    bridge.statusOk = bridge::ReadBridgeStatusWord(path.c_str(), status) == 1;
    // Low byte first: 0x34, 0x12 gives 0x1234.
    bridge.statusWord = base::GetLe16(status);
    return bridge;
}

}  // namespace

std::vector<ListedBridge> ListBridges() {
    std::vector<ListedBridge> bridges;
    auto& tree = platform::current().deviceTree();
    for (const auto cls : {platform::InterfaceClass::Disk, platform::InterfaceClass::Cdrom}) {
        const auto paths = tree.listInterfaces(cls);
        // Passes over this class only; the other one is still listed.
        if (!paths) {
            continue;
        }
        for (const auto& path : *paths) {
            bridges.push_back(Examine(path, cls == platform::InterfaceClass::Cdrom));
        }
    }
    return bridges;
}

void PrintBridges(const std::vector<ListedBridge>& bridges, std::ostream& out) {
    out << bridges.size() << " bridge interface(s)\n";
    for (const auto& bridge : bridges) {
        char status[16];
        std::snprintf(status, sizeof status, "%04X", bridge.statusWord);
        out << (bridge.isCdrom ? "cdrom " : "disk  ");
        if (bridge.inquiryOk) {
            out << '"' << bridge.vendor << "\" \"" << bridge.product << "\" \"" << bridge.revision
                << "\" chip \"" << bridge.chipCode << '"';
        } else {
            out << "INQUIRY failed";
        }
        out << "  status " << (bridge.statusOk ? status : "----") << "  " << bridge.path << '\n';
    }
}

}  // namespace station
