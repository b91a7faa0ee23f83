/*
 * Searches a snapshot of the port records, so the position in that table is the port number.
 */
#include "tests/support/port_of_serial.h"

#include "records/fixed_text.h"
#include "records/port_record.h"

namespace support {

std::int32_t PortOfSerial(const std::string& serial) {
    const auto all = records::PortRecords.SnapshotAll();
    for (std::size_t i = 0; i < all.size(); ++i) {
        // A record not in use is skipped even if it still holds the serial.
        if (all[i].inUse != 0 && records::FieldText(all[i].serial) == serial) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

}  // namespace support
