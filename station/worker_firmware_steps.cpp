// The worker's firmware steps: the firmware check, the chip options, the
// flash preparation, and then either the combined update path, where the
// chip family's own routine programs configuration and firmware together,
// or the separate firmware and configuration-memory steps.
#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <vector>

#include "bridge/chip_eeprom_options.h"
#include "bridge/chip_info_commands.h"
#include "bridge/config_block.h"
#include "bridge/device_buffer_commands.h"
#include "bridge/df_flash.h"
#include "bridge/disk_firmware_writer.h"
#include "bridge/eeprom_write_verify.h"
#include "bridge/firmware_update.h"
#include "bridge/firmware_verification.h"
#include "bridge/flash_channel_commands.h"
#include "bridge/flash_preparation.h"
#include "bridge/newer_flash_update.h"
#include "bridge/parallel_config_update.h"
#include "bridge/register_tests.h"
#include "bridge/spi_48k_firmware_update.h"
#include "bridge/spi_config_firmware_update.h"
#include "bridge/standard_commands.h"
#include "bridge/standby_timer_commands.h"
#include "bridge/taskfile_commands.h"
#include "bridge/wb1k_firmware_download.h"
#include "disk/volume_paths.h"
#include "records/fixed_text.h"
#include "records/flash_type.h"
#include "records/parallel_flash_identity.h"
#include "station/firmware_image.h"
#include "station/messages.h"
#include "station/port_worker_steps.h"
#include "station/restart_barrier.h"

namespace station::worker {
namespace {

using records::CombinedUpdateRoute;
using records::FieldText;

// The configuration memory of chip type 8 is tested for writes from this
// stepping on.
constexpr int kSteppingWithWriteTest = 48;
// The disk-resident configuration of the D2 stepping for one customer sets
// this bit of the option byte first.
constexpr std::uint8_t kDiskConfigFlagBit = 0x20;

// The SST parts that program by auto-address increment: JEDEC BF 25.
constexpr std::uint8_t kJedecIdOpcode = 0x9F;
constexpr std::uint8_t kSstMaker = 0xBF;
constexpr std::uint8_t kSstAutoIncrementFamily = 0x25;

// What the configuration-only updates keep from the flash.
constexpr std::uint32_t kFlashContentBytes = 65536;
constexpr std::uint32_t kWb1KBlockAddress = 0xD000;
constexpr std::uint16_t kWb1KBlockReadBytes = 512;
constexpr std::uint32_t kWb1KImageBytes = 0xC400;
// Firmware info byte 6: not 0 once the bridge runs its flash firmware.
constexpr std::size_t kFirmwareInfoBytes = 16;
constexpr std::size_t kFirmwareInfoStateByte = 6;

// WRITE BUFFER mode 15 (activate deferred microcode): the final restart of
// a clone product, with no flash write before it.
void ActivateDeferred(const char* path) {
    (void)bridge::WriteDeviceBuffer(path, 0, bridge::kWriteBufferActivate, nullptr, 0, 0);
}

// The firmware file, given to the firmware check as a host path.
std::optional<std::string> HostFirmwareFile(std::string_view fileName) {
    const auto host = disk::ResolveHostPath(fileName);
    if (!host) {
        return std::nullopt;
    }
    return host->string();
}

}  // namespace

void PortWorker::RunFirmwareSteps() {
    CheckFirmware();
    AddProgress(kProgressFirmwareCheck);
    ApplyChipOptions();
    const bool prepared = PrepareFlash();
    if (failed_) {
        return;
    }
    const auto route = records::ChipTraitsOf(Record().chipType).combinedUpdate;
    const bool alwaysCombined = route == CombinedUpdateRoute::ParallelFlash;
    if (switches().EEPROMOnly == 0 && (alwaysCombined || prepared)) {
        RunCombinedUpdate(prepared);
        return;
    }
    UpdateFirmwareSeparately();
    AddProgress(kProgressFirmwareUpdate);
    UpdateEepromSeparately();
}

void PortWorker::CheckFirmware() {
    constexpr StepField kState = &PortRecord::firmwareCheckState;
    if (!GateOpen(kState, copy().EnFWCheck != 0)) {
        return;
    }
    SetState(kState, StepState::Running);
    // After an earlier failure the step fails without reading the bridge.
    const auto file = HostFirmwareFile(FieldText(copy().FwFileName));
    const PortRecord record = Record();
    const bool verified = !failed_ && file &&
                          bridge::VerifyFirmware(record.devicePath, file->c_str(), record.chipType,
                                                 controls().cloneProductTicked) != 0;
    if (!verified) {
        FailStep(kState);
    } else {
        SetState(kState, StepState::Pass);
    }
    Post();
}

void PortWorker::ApplyChipOptions() {
    if (failed_ || copy().EnEEPROMUpdate == 0) {
        return;
    }
    ApplyOptionsToCopy(Path(), Record().chipType);
}

void PortWorker::ApplyOptionsToCopy(const std::string& path, records::ChipType chipType) {
    if (copy().MapToHDName != 0) {
        FillDriveInquiryTexts(path);
    }
    // A standby time or optical size too large for its field is left out of
    // the block; the rest is applied, and the update goes on.
    (void)bridge::ApplyChipEepromOptions(path.c_str(), chipType, ownCopy(), localImage_,
                                         configBlock_);
}

// Map to HDD String names the drive in the manufacturer text: its INQUIRY
// vendor and product, without the padding spaces. No settings file carries
// them, so they are read here, for this port's drive.
void PortWorker::FillDriveInquiryTexts(const std::string& path) {
    constexpr std::size_t kInquiryBytes = 36;
    constexpr std::size_t kVendorAt = 8, kVendorBytes = 8, kProductAt = 16, kProductBytes = 16;
    std::array<std::uint8_t, kInquiryBytes> inquiry{};
    (void)bridge::ReadInquiryData(path.c_str(), inquiry.data(), kInquiryBytes);  // 0s if it fails
    const auto text = [&inquiry](std::size_t at, std::size_t bytes) {
        std::string_view field(reinterpret_cast<const char*>(inquiry.data() + at), bytes);
        field = field.substr(0, std::min(field.find('\0'), field.size()));
        const auto end = field.find_last_not_of(' ');
        return end == std::string_view::npos ? std::string_view{} : field.substr(0, end + 1);
    };
    records::CopyFixedWidth(ownCopy().inquiryVendor, text(kVendorAt, kVendorBytes));
    records::CopyFixedWidth(ownCopy().inquiryProduct, text(kProductAt, kProductBytes));
}

// Also after a failure: the flash is left as every other port's.
bool PortWorker::PrepareFlash() {
    const PortRecord record = Record();
    return bridge::PrepareFlashForUpdate(record.chipType, record.devicePath,
                                         context_.firmwareImage.size()) != 0;
}

// ---------------------------------------------------------------------------
// The combined update path.

void PortWorker::RunCombinedUpdate(bool prepared) {
    const bool fw = live().EnFWUpdate != 0;
    const bool ee = live().EnEEPROMUpdate != 0;
    if (!fw && !ee) {
        return;
    }
    if (fw) {
        SetState(&PortRecord::firmwareState, StepState::Running);
        if (!MakeFirmwareCopy()) {
            return;
        }
    }
    Post();
    const records::ChipType chipType = Record().chipType;
    const auto route = records::ChipTraitsOf(chipType).combinedUpdate;
    if (ee && route != CombinedUpdateRoute::Image256K) {
        SetState(&PortRecord::eepromState, StepState::Running);
        WriteDescriptorBlock(chipType);
    }
    const UpdateOutcome outcome = RunFamilyUpdate(fw, ee, prepared);
    if (outcome == UpdateOutcome::ToEnd) {
        return;
    }
    FinishCombinedUpdate(RestartCloneAtEnd(outcome == UpdateOutcome::Pass), fw, ee);
}

bool PortWorker::MakeFirmwareCopy() {
    firmwareCopy_.reset(new (std::nothrow) std::uint8_t[kFirmwareImageBytes]());
    if (!firmwareCopy_) {
        ShowError(std::string(kAllocationFailedText), std::string(kAllocationFailedCaption), false);
        FailStep(&PortRecord::firmwareState);
        return false;
    }
    const auto image = context_.firmwareImage;
    std::copy_n(image.begin(), std::min(image.size(), kFirmwareImageBytes), firmwareCopy_.get());
    return true;
}

std::span<std::uint8_t> PortWorker::FirmwareCopy() {
    if (!firmwareCopy_) {
        return {};
    }
    return {firmwareCopy_.get(), kFirmwareImageBytes};
}

UpdateOutcome PortWorker::RunFamilyUpdate(bool fw, bool ee, bool prepared) {
    const PortRecord record = Record();
    const auto route = records::ChipTraitsOf(record.chipType).combinedUpdate;
    switch (route) {
        case CombinedUpdateRoute::SpiWithConfig:
            return OutcomeOf(bridge::UpdateFirmwareSpiWithConfig(
                record.devicePath, ee, fw, localImage_, context_.firmwareImage));
        case CombinedUpdateRoute::NewerFlash:
        case CombinedUpdateRoute::NewerFlashFf0425:
        case CombinedUpdateRoute::NewerFlashC000:
            return UpdateNewerFlash(fw, ee, route);
        case CombinedUpdateRoute::NewerFlashC000Ext:
            return UpdateNewerFlashC000Ext(fw, ee);
        case CombinedUpdateRoute::Image256K:
            return RunNewestChipSequence(fw, ee);
        case CombinedUpdateRoute::Wb1K:
            return UpdateWb1K(fw, ee);
        case CombinedUpdateRoute::ParallelFlash:
            return UpdateParallelFlash(fw, ee);
        case CombinedUpdateRoute::Spi48K:
            break;
    }
    // Only a prepared flash of the other chip types takes this path.
    return prepared ? UpdateSpi48K(fw, ee) : UpdateOutcome::Fail;
}

UpdateOutcome PortWorker::UpdateNewerFlash(bool fw, bool ee, CombinedUpdateRoute route) {
    const PortRecord record = Record();
    const char* path = record.devicePath;
    (void)bridge::BuildDefaultEepromImage(record.chipType, localImage_, configBlock_, fw,
                                          context_.firmwareImage);
    if (ee) {
        ApplyOptionsToCopy(path, record.chipType);
    }
    const std::int32_t usb3 = bridge::QueryUsb3Link(path, record.chipType) != 0 ? 1 : 0;
    Change([usb3](PortRecord& r) { r.usb3Link = usb3; });
    const bool level180 = bridge::IsFirmwareLevel180(path) != 0;
    if (route == CombinedUpdateRoute::NewerFlashFf0425) {
        (void)bridge::SendCmdFF0425(path);  // the update that follows tells
    }
    if (route == CombinedUpdateRoute::NewerFlashC000) {
        return OutcomeOf(bridge::UpdateConfigAndFirmwareC000(path, ee, fw, configBlock_,
                                                             context_.firmwareImage));
    }
    const std::string_view revision = FieldText(copy().ProductRevsion);
    const auto update = usb3 == 1 || level180 ? bridge::UpdateConfigAndFirmware
                                              : bridge::UpdateConfigAndFirmwareFf04;
    return OutcomeOf(update(path, ee, fw, localImage_, revision, context_.firmwareImage));
}

// The block of the 256-byte-block chips: with only the configuration
// updated, from what the flash keeps (the chip's ConfigBlockReadBack), else
// the chip's defaults or the firmware file's; then the chip options, with
// either update. A flash that cannot be read fails the port.
bool PortWorker::BuildBlockForUpdate(bool fw, bool ee) {
    const PortRecord record = Record();
    const auto readBack = records::ChipTraitsOf(record.chipType).configBlockReadBack;
    bool read = true;
    if (!fw && ee && readBack != records::ConfigBlockReadBack::None) {
        read = ReadBackConfigBlock(record.devicePath, record.chipType, readBack);
    } else {
        (void)bridge::BuildDefaultEepromImage(record.chipType, localImage_, configBlock_, fw,
                                              context_.firmwareImage);
    }
    ApplyOptionsToCopy(record.devicePath, record.chipType);
    failed_ = failed_ || !read;
    return read;
}

bool PortWorker::ReadBackConfigBlock(const char* path, records::ChipType chipType,
                                     records::ConfigBlockReadBack readBack) {
    if (readBack == records::ConfigBlockReadBack::FlashC000) {
        std::vector<std::uint8_t> flash(kFlashContentBytes, 0);
        if (bridge::ReadFlashDf(path, 0, flash.data(), kFlashContentBytes) == 0) {
            return false;
        }
        return bridge::BuildConfigBlockC000(chipType, localImage_, configBlock_, flash) != 0;
    }
    std::array<std::uint8_t, kWb1KBlockReadBytes> read{};
    if (bridge::ReadFlashBlockDf(path, kWb1KBlockAddress, read.data(), kWb1KBlockReadBytes) == 0) {
        return false;
    }
    return bridge::BuildConfigBlock0000(chipType, localImage_, configBlock_, read) != 0;
}

UpdateOutcome PortWorker::UpdateNewerFlashC000Ext(bool fw, bool ee) {
    if (!BuildBlockForUpdate(fw, ee)) {
        return UpdateOutcome::Fail;
    }
    return OutcomeOf(bridge::UpdateConfigAndFirmwareC000Ext(Path().c_str(), ee, fw, configBlock_,
                                                            context_.firmwareImage));
}

UpdateOutcome PortWorker::UpdateWb1K(bool fw, bool ee) {
    const std::string path = Path();
    std::array<std::uint8_t, kFirmwareInfoBytes> info{};
    std::uint32_t transferred = 0;
    const bool romState = !(bridge::ReadFirmwareInfo(path.c_str(), info.data(), kFirmwareInfoBytes,
                                                     &transferred) != 0 &&
                            info[kFirmwareInfoStateByte] != 0);
    if (!BuildBlockForUpdate(fw, ee)) {
        return UpdateOutcome::Fail;
    }
    return OutcomeOf(bridge::UpdateFirmwareWb1KVerified(path.c_str(), 0, kWb1KImageBytes,
                                                        romState ? 1 : 0, configBlock_, ee, fw,
                                                        context_.firmwareImage));
}

UpdateOutcome PortWorker::UpdateSpi48K(bool fw, bool ee) {
    const PortRecord record = Record();
    int sst = 0;
    if (record.flashType == records::kFlashTypeSst) {
        std::array<std::uint8_t, 4> jedec{};
        if (bridge::QuerySpiFlash(record.devicePath, kJedecIdOpcode, jedec.data(), 4) != 0 &&
            jedec[0] == kSstMaker && jedec[1] == kSstAutoIncrementFamily) {
            sst = 1;
        }
    }
    return OutcomeOf(bridge::UpdateFirmwareSpi48K(record.devicePath, ee, fw, localImage_, sst,
                                                  context_.firmwareImage));
}

UpdateOutcome PortWorker::UpdateParallelFlash(bool fw, bool ee) {
    records::ParallelFlashIdentity identity;
    records::CopyText(identity.vendorId, FieldText(copy().VenderID));
    records::CopyText(identity.productId, FieldText(copy().ProductID));
    records::CopyText(identity.manufacturer, FieldText(copy().StringA));
    records::CopyText(identity.product, FieldText(copy().StringB));
    records::CopyText(identity.serial, FieldText(copy().String3));
    identity.MapToHDName = copy().MapToHDName;
    return OutcomeOf(bridge::ProgramParallelFlashConfig(
        Path().c_str(), ee, fw, identity, live().StandbyTimer,
        static_cast<std::int8_t>(switches().ParallelFlashType), context_.firmwareImage));
}

// A clone product whose programming succeeded is restarted once more, so it
// comes back running what was just programmed. A failed update is not
// activated: WRITE BUFFER mode 15 would start a half-written image.
bool PortWorker::RestartCloneAtEnd(bool updated) {
    const PortRecord record = Record();
    const bool programmed =
        record.firmwareState != StepState::NotRun || record.eepromState != StepState::NotRun;
    if (!updated || copy().EnCloneProduct == 0 || failed_ || !programmed) {
        return updated;
    }
    if (!RunRestartBarrier(job_.portIndex, copy().MPResetWait, ActivateDeferred, failed_)) {
        return false;
    }
    Post();
    return SetStandbyAfterRestart();
}

// The standby time the station sets, else the one the bridge had before the
// sequence restarted it; nothing when neither is known.
bool PortWorker::SetStandbyAfterRestart() {
    const PortRecord record = Record();
    if (record.eepromState != StepState::NotRun && switches().EnQZR921StandbyTime != 0) {
        return bridge::SetStandbyTimerModeSelect(record.devicePath, copy().StandbyTimer) != 0;
    }
    if (newest_.pageRead) {
        const std::int32_t minutes = newest_.standbyFlag ? newest_.minutes : 0;
        return bridge::SetStandbyTimerModeSelect(record.devicePath, minutes) != 0;
    }
    return true;
}

void PortWorker::FinishCombinedUpdate(bool updated, bool fw, bool ee) {
    const StepState state = updated ? StepState::Pass : StepState::Fail;
    if (fw) {
        SetState(&PortRecord::firmwareState, state);
    }
    if (ee) {
        SetState(&PortRecord::eepromState, state);
    }
    if (!updated) {
        failed_ = true;
    }
}

// ---------------------------------------------------------------------------
// The separate update steps.

void PortWorker::UpdateFirmwareSeparately() {
    constexpr StepField kState = &PortRecord::firmwareState;
    if (!GateOpen(kState, live().EnFWUpdate != 0)) {
        return;
    }
    SetState(kState, StepState::Running);
    const PortRecord record = Record();
    if (bridge::UpdateFirmware(record.devicePath, record.chipType,
                               static_cast<std::int8_t>(switches().ParallelFlashType),
                               context_.firmwareImage, bridge::WriteFileFirmwareToDisk) != 0) {
        SetState(kState, StepState::Pass);
    } else {
        FailStep(kState);
    }
    Post();
}

// Its outcome shows with the worker's final posting.
void PortWorker::UpdateEepromSeparately() {
    constexpr StepField kState = &PortRecord::eepromState;
    if (!GateOpen(kState, live().EnEEPROMUpdate != 0)) {
        return;
    }
    const PortRecord record = Record();
    const char* path = record.devicePath;
    const bool d2 = bridge::IsQZT287SteppingD2(path, record.chipType) != 0;
    SetState(kState, StepState::Running);
    WriteDescriptorBlock(record.chipType);
    const auto test = records::ChipTraitsOf(record.chipType).eepromWriteTest;
    const bool tested = test == records::EepromWriteTest::Always ||
                        (test == records::EepromWriteTest::SteppingFrom48 &&
                         bridge::ReadChipStepping(path) >= kSteppingWithWriteTest);
    const bool writable = !tested || bridge::TestEepromWritable(path) != 0;
    const bool ok =
        writable ? bridge::WriteEepromVerified(path, localImage_.data(), live().EEPROMRetry) != 0
                 : WriteConfigToDisk(record.chipType, d2);
    if (ok) {
        SetState(kState, StepState::Pass);
    } else {
        FailStep(kState);
    }
}

// A memory that takes no writes: the configuration sector on the disk when
// the station keeps it there; the D2 stepping for one customer also gets the
// disk-resident firmware, and fails when either write fails.
bool PortWorker::WriteConfigToDisk(records::ChipType chipType, bool d2) {
    const std::string path = Path();
    bool ok = switches().MPEEPROMAtHDD != 0 &&
              bridge::WriteConfigSectorToDisk(path.c_str(), localImage_.data(), localImage_.size(),
                                              chipType) != 0;
    if (d2 && switches().MPHalvoryCustomer != 0) {
        localImage_[bridge::kOptionByteOffset] |= kDiskConfigFlagBit;
        ok = bridge::WriteConfigSectorToDisk(path.c_str(), localImage_.data(), localImage_.size(),
                                             chipType) != 0 &&
             bridge::WriteEmbeddedFirmwareToDisk(path.c_str(), chipType) != 0;
    }
    return ok;
}

}  // namespace station::worker
