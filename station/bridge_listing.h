#pragma once
// The bridges the platform shows, with their INQUIRY identity and status
// word: what the program prints until the station's windows exist.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace station {

struct ListedBridge {
    std::string path;
    bool isCdrom = false;
    bool inquiryOk = false;
    std::string vendor;    // INQUIRY bytes 8-15
    std::string product;   // bytes 16-31
    std::string revision;  // bytes 32-35
    std::string chipCode;  // bytes 36-39
    bool statusOk = false;
    std::uint16_t statusWord = 0;
};

std::vector<ListedBridge> ListBridges();
void PrintBridges(const std::vector<ListedBridge>& bridges, std::ostream& out);

}  // namespace station
