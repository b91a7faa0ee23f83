#pragma once
// The station port the last scan gave a device, found by its USB serial.
#include <cstdint>
#include <string>

namespace support {

// The index of the port in use whose record holds this serial; -1 for none.
std::int32_t PortOfSerial(const std::string& serial);

}  // namespace support
