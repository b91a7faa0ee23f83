#pragma once
// World-file keys of the USB side of hubs and bridges:
//
//   [root r1] / [hub h1]
//   OpenFails=1          the hub's handle cannot be opened
//   NodeInfoFails=1      it opens, but its port count cannot be read
//   PortStatus=3:2 5:4   empty ports reporting another connection status
//                        (2 failed enumeration, 3 general failure,
//                        4 overcurrent, 5 not enough power)
//
//   [bridge b01]
//   Languages=0409 0407  string descriptor 0; strings answer only in these
//   FailStrings=3        string indices whose requests fail (0: the table)
//   UsbDriverKey=none    the hub reports no driver key ("dangling": one
//                        that no device node carries; "normal")
#include <string>

#include "platform/sim/section_reader.h"
#include "platform/sim/world_spec.h"

namespace sim {

void ReadHubUsbKeys(SectionReader& reader, HubSpec& hub);
void ReadBridgeUsbKeys(SectionReader& reader, BridgeSpec& bridge);

// A port status given for a port that has something attached, or for a port
// the hub does not have: the error text, else empty.
std::string CheckPortStatus(const WorldSpec& spec, const WorldSources& sources);

}  // namespace sim
