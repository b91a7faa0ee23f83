// The firmware check of the parallel-flash family: the whole file against
// the 64 KB flash, the configuration block each device gets left out.
#include "bridge/firmware_read_back.h"
#include "bridge/firmware_verification.h"
#include "bridge/flash_channel_commands.h"
#include "bridge/parallel_config_block.h"
#include "bridge/parallel_firmware_update.h"

namespace bridge {
namespace {

// From the IDs to the end of the second INQUIRY identity, as the combined
// update writes them.
constexpr ByteRange kParallelConfigBlock[] = {
    {kConfigIdsOffset, kConfigInquiryCopyOffset + kInquiryIdentityBytes}};

// The flash is never read past its end.
constexpr FileRule k64KRule = {
    .minimum = 1, .maximum = kParallelFlashBytes, .bufferFloor = kParallelFlashBytes};

}  // namespace

int VerifyFirmware64K(const char* path, const char* fileName) {
    FirmwareReadBack readBack(fileName, k64KRule);
    if (!readBack.valid() || EnterParallelFlashMode(path) != 1 ||
        ReadParallelFlash(path, 0, readBack.device(), readBack.fileBytes()) != 1) {
        return 0;
    }
    return readBack.EqualOutside(readBack.fileBytes(), kParallelConfigBlock);
}

}  // namespace bridge
