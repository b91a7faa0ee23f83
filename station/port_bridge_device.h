#pragma once
// How a station port is tied to its bridge device, the one way the run's
// scan and the device refresh both do it: the port record's USB instance ID,
// in lower case, against the USB device IDs of the bridge table.
#include <optional>

#include "records/bridge_device_record.h"
#include "records/port_record.h"

namespace station {

// The images of a port's node in the port tree.
inline constexpr int kPortImageNoBridge = 0;
inline constexpr int kPortImageBridge = 1;

// The first of the first `count` entries of bridge::BridgeDevices whose USB
// device ID equals the record's instance ID in lower case, copied out of the
// table. The record's ID is turned to lower case in place (the identity
// check reads it so).
std::optional<records::BridgeDeviceRecord> FindPortBridgeDevice(records::PortRecord& record,
                                                                int count);

// The device's interface path and its device nodes into the record; false
// (the record unchanged) when the path does not fit the record's field.
bool TiePortToDevice(records::PortRecord& record, const records::BridgeDeviceRecord& device);

// The bridge's firmware version into the record's (empty) field, and whether
// it runs a flash firmware, judged on whatever text the read left.
void ReadPortFirmware(records::PortRecord& record);

}  // namespace station
