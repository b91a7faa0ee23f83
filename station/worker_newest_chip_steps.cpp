// The newest chips' update (chip types 21 to 24): the two-bank image
// stamped with the product's identity and downloaded, from the ROM state
// where the bridge has to be taken there first, the standby timer, and the
// 72-byte identity block.
#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "base/byte_order.h"
#include "bridge/chip_info_commands.h"
#include "bridge/device_buffer_commands.h"
#include "bridge/firmware_image_blocks.h"
#include "bridge/identity_block.h"
#include "bridge/standby_block.h"
#include "bridge/standby_timer_commands.h"
#include "bridge/taskfile_commands.h"
#include "bridge/wb_firmware_download.h"
#include "platform/platform.h"
#include "records/fixed_text.h"
#include "station/firmware_image.h"
#include "station/messages.h"
#include "station/port_worker_steps.h"
#include "station/restart_barrier.h"

namespace station::worker {
namespace {

using records::FieldText;

constexpr std::uint32_t kImageBytes = static_cast<std::uint32_t>(kFirmwareImageBytes);
static_assert(kFirmwareImageBytes == bridge::kImage256KBytes);
static_assert(kDownloadConfigBytes == bridge::kDownloadConfigBlockBytes);

// Firmware info byte 6: 1 while the bridge runs its ROM code.
constexpr std::size_t kFirmwareInfoBytes = 16;
constexpr std::size_t kFirmwareInfoStateByte = 6;
constexpr std::uint8_t kRomCodeState = 1;

// The device's buffer 1: its identity texts and the flags that say which of
// them the product takes from it.
constexpr std::uint8_t kIdentityBufferId = 1;
constexpr std::uint32_t kIdentityBufferBytes = 4096;
constexpr std::size_t kSourceFlagsAt = 1536;
constexpr std::uint8_t kInquirySourceBit = 0x01;
constexpr std::uint8_t kManuProdSourceBit = 0x02;
constexpr std::size_t kBufferVendorAt = 1552, kBufferVendorBytes = 8;
constexpr std::size_t kBufferProductAt = 1560, kBufferProductBytes = 16;
constexpr std::size_t kBufferManufacturerAt = 1578, kBufferManufacturerBytes = 32;
constexpr std::size_t kBufferIdentityProductAt = 1610, kBufferIdentityProductBytes = 32;

// INQUIRY page C3: the IDs and serial text the device keeps.
constexpr std::uint8_t kVpdC3Bytes = 84;
constexpr std::size_t kVpdVidAt = 8, kVpdPidAt = 10, kVpdSerialAt = 64;
constexpr std::size_t kSerialChars = 20;

// The power-condition page's timer is in 100 ms units.
constexpr std::uint32_t kTimerUnitsPerSecond = 10;
constexpr std::uint32_t kSecondsPerMinute = 60;

// The fifth argument of the verified download: what it compares.
constexpr int kCompareFirmwareCopy = 0;
constexpr int kCompareWorkImage = 1;

std::string_view FieldOf(std::span<const std::uint8_t> buffer, std::size_t at, std::size_t bytes) {
    return {reinterpret_cast<const char*>(buffer.data() + at), bytes};
}

bridge::Image256K WholeImage(std::span<std::uint8_t> image) {
    return bridge::Image256K(image.data(), bridge::kImage256KBytes);
}

}  // namespace

UpdateOutcome PortWorker::RunNewestChipSequence(bool fw, bool ee) {
    newest_ = NewestChipState{};
    newest_.clone = copy().EnCloneProduct != 0;
    std::array<std::uint8_t, kFirmwareInfoBytes> info{};
    std::uint32_t transferred = 0;
    if (bridge::ReadFirmwareInfo(Path().c_str(), info.data(), kFirmwareInfoBytes, &transferred) !=
            0 &&
        info[kFirmwareInfoStateByte] != kRomCodeState) {
        newest_.romState = false;
    }
    workBuffer_.reset(new (std::nothrow) std::uint8_t[kFirmwareImageBytes]());
    if (!workBuffer_) {
        ShowError(std::string(kAllocationFailedText), std::string(kAllocationFailedCaption), false);
        FinishCombinedUpdate(false, fw, ee);
        return UpdateOutcome::ToEnd;
    }
    downloadConfig_.fill(0);
    const bool goOn = fw && ee ? DownloadBoth()
                      : ee     ? RestampConfiguration()
                               : DownloadFirmwareOnly();
    if (!goOn) {
        return UpdateOutcome::ToEnd;
    }
    if (ee || newest_.identityWanted) {
        newest_.identityOk = WriteIdentityBlock();
    }
    return newest_.downloadOk && newest_.identityOk && newest_.standbyOk ? UpdateOutcome::Pass
                                                                         : UpdateOutcome::Fail;
}

std::span<std::uint8_t> PortWorker::WorkBuffer() {
    return {workBuffer_.get(), kFirmwareImageBytes};
}

bool PortWorker::IsVersion2() const {
    return bridge::IsFirmwareInfoVersion2(Path().c_str()) != 0;
}

// Firmware and configuration: the firmware copy, stamped with the product's
// identity, is downloaded; a clone running its flash firmware is taken to
// the ROM state first.
bool PortWorker::DownloadBoth() {
    SetState(&PortRecord::eepromState, StepState::Running);
    Post();
    if (newest_.clone && !newest_.romState && !IsVersion2() && !EraseAndRestartToRom(true, true)) {
        return false;
    }
    StampImage(FirmwareCopy(), newest_.clone, copy().EnManuProdStrSourceCtl != 0,
               copy().EnInquiryStrSourceCtl != 0);
    if (newest_.romState || IsVersion2()) {
        bridge::SealFirmwareImage(WholeImage(FirmwareCopy()));
    } else if (!SetStandbyTimer()) {
        newest_.standbyOk = false;
    }
    newest_.downloadOk =
        bridge::UpdateFirmwareWbVerified(Path().c_str(), 0, kImageBytes, newest_.romState ? 1 : 0,
                                         kCompareFirmwareCopy, WorkBuffer(), downloadConfig_,
                                         FirmwareCopy()) != 0;
    return true;
}

// Configuration only: the device's own image, read back and stamped again.
// A bridge in its ROM state holds no image to stamp.
bool PortWorker::RestampConfiguration() {
    SetState(&PortRecord::eepromState, StepState::Running);
    if (newest_.romState || !ReadDeviceImage()) {
        newest_.downloadOk = false;
        return true;
    }
    StampImage(WorkBuffer(), newest_.clone, copy().EnManuProdStrSourceCtl != 0,
               copy().EnInquiryStrSourceCtl != 0);
    if (!newest_.clone) {
        newest_.standbyOk = SetStandbyTimer();
    } else {
        if (!EraseAndRestartToRom(false, true)) {
            return false;
        }
        bridge::SealFirmwareImage(WholeImage(WorkBuffer()));
    }
    newest_.downloadOk =
        bridge::UpdateFirmwareWbVerified(Path().c_str(), 0, kImageBytes, newest_.romState ? 1 : 0,
                                         kCompareWorkImage, WorkBuffer(), downloadConfig_, {}) != 0;
    return true;
}

// An ordinary product's image is read from bank 1 and mirrored into bank 2,
// so both banks carry the stamp; a clone's two banks are read as they are.
bool PortWorker::ReadDeviceImage() {
    const std::string path = Path();
    const auto work = WorkBuffer();
    if (!newest_.clone) {
        if (bridge::ReadBackBank1(path.c_str(), 0, work.data(), kImageBytes) == 0) {
            return false;
        }
        bridge::MirrorBank1(WholeImage(work));
        return true;
    }
    std::array<std::uint8_t, kIdentityBufferBytes> buffer{};
    const int cloneMark = ReadDeviceIdentity(buffer) && bridge::HasCloneMark(buffer) ? 1 : 0;
    return bridge::ReadBackDualBank(path.c_str(), 0, work.data(), kImageBytes, cloneMark) != 0;
}

// Firmware only. The identity the bridge carries goes into the new image;
// when it cannot be read the port fails before anything is downloaded or
// erased, so the bridge keeps its identity.
bool PortWorker::DownloadFirmwareOnly() {
    const bool clone = newest_.clone;
    const bool plain = newest_.romState || IsVersion2();
    if (!clone && plain) {
        bridge::SealFirmwareImage(WholeImage(FirmwareCopy()));
        (void)bridge::BuildStandbyBlock(downloadConfig_.data(), 0);  // 0 minutes always fits
    }
    std::array<std::uint8_t, kIdentityBufferBytes> buffer{};
    if (!plain) {
        if (!ReadDeviceIdentity(buffer)) {
            newest_.downloadOk = false;
            return true;
        }
        if (!clone) {
            TakeInquiryTexts(buffer);
            TakeIdentityTexts(buffer);
            StampImage(FirmwareCopy(), false, copy().EnManuProdStrSourceCtl != 0,
                       copy().EnInquiryStrSourceCtl != 0);
        } else if (!TakeCloneIdentity(buffer)) {
            return false;
        }
    }
    if (clone && (newest_.romState || IsVersion2())) {
        bridge::SealFirmwareImage(WholeImage(FirmwareCopy()));
    }
    newest_.downloadOk =
        bridge::UpdateFirmwareWbVerified(Path().c_str(), 0, kImageBytes, newest_.romState ? 1 : 0,
                                         kCompareFirmwareCopy, WorkBuffer(), downloadConfig_,
                                         FirmwareCopy()) != 0;
    return true;
}

// A clone running its flash firmware: the identity it shows, by the flags
// it keeps, its IDs and serial, and its standby time are taken before it is
// erased and restarted into the ROM state. False when the worker goes to
// its end.
bool PortWorker::TakeCloneIdentity(std::span<const std::uint8_t> buffer) {
    newest_.identityWanted = true;
    const std::uint8_t flags = buffer[kSourceFlagsAt];
    if ((flags & kInquirySourceBit) != 0) {
        TakeInquiryTexts(buffer);
    }
    if ((flags & kManuProdSourceBit) != 0) {
        TakeIdentityTexts(buffer);
    }
    StampImage(FirmwareCopy(), true, (flags & kManuProdSourceBit) != 0,
               (flags & kInquirySourceBit) != 0);
    TakeVpdIdentity();
    ReadPowerCondition();
    return EraseAndRestartToRom(true, false);
}

bool PortWorker::ReadDeviceIdentity(std::span<std::uint8_t> buffer) {
    std::uint32_t transferred = 0;
    return bridge::ReadDeviceBuffer(Path().c_str(), bridge::kReadBufferData, kIdentityBufferId, 0,
                                    buffer.data(), kIdentityBufferBytes, &transferred) != 0;
}

void PortWorker::TakeInquiryTexts(std::span<const std::uint8_t> buffer) {
    records::CopyFixedWidth(ownCopy().inquiryVendor,
                            FieldOf(buffer, kBufferVendorAt, kBufferVendorBytes));
    records::CopyFixedWidth(ownCopy().inquiryProduct,
                            FieldOf(buffer, kBufferProductAt, kBufferProductBytes));
}

void PortWorker::TakeIdentityTexts(std::span<const std::uint8_t> buffer) {
    records::CopyFixedWidth(ownCopy().identityManufacturer,
                            FieldOf(buffer, kBufferManufacturerAt, kBufferManufacturerBytes));
    records::CopyFixedWidth(ownCopy().identityProduct,
                            FieldOf(buffer, kBufferIdentityProductAt, kBufferIdentityProductBytes));
}

void PortWorker::TakeVpdIdentity() {
    std::array<std::uint8_t, kVpdC3Bytes> vpd{};
    if (bridge::ReadInquiryVpdC3(Path().c_str(), vpd.data(), kVpdC3Bytes) == 0) {
        return;
    }
    auto& s = ownCopy();
    s.identityVid = base::GetBe16(vpd.data() + kVpdVidAt);
    s.identityPid = base::GetBe16(vpd.data() + kVpdPidAt);
    records::CopyFixedWidth(s.identitySerial, FieldOf(vpd, kVpdSerialAt, kSerialChars));
    s.identitySerialLength = static_cast<std::int32_t>(kSerialChars);
}

void PortWorker::ReadPowerCondition() {
    std::array<std::uint8_t, bridge::kPowerConditionListBytes> page{};
    if (bridge::ReadPowerConditionPage(Path().c_str(), page.data(),
                                       static_cast<std::int32_t>(page.size())) == 0) {
        return;
    }
    newest_.pageRead = true;
    newest_.standbyFlag = page[bridge::kStandbyFlagReplyByte] != 0;
    const std::uint32_t units = base::GetBe32(page.data() + bridge::kStandbyTimerReplyByte);
    newest_.minutes = static_cast<std::int32_t>(units / kTimerUnitsPerSecond / kSecondsPerMinute);
}

bool PortWorker::SetStandbyTimer() {
    const std::string path = Path();
    return bridge::SetStandbyTimerModeSelect(path.c_str(), copy().StandbyTimer) != 0 ||
           bridge::SetStandbyTimerVendor(path.c_str(), copy().StandbyTimer) != 0;
}

void PortWorker::StampImage(std::span<std::uint8_t> image, bool clone, bool manuProdSource,
                            bool inquirySource) {
    const bridge::ImageIdentity identity{FieldText(copy().inquiryVendor),
                                         FieldText(copy().inquiryProduct),
                                         FieldText(copy().identityManufacturer),
                                         FieldText(copy().identityProduct),
                                         static_cast<std::uint8_t>(manuProdSource ? 1 : 0),
                                         static_cast<std::uint8_t>(inquirySource ? 1 : 0)};
    bridge::StampFirmwareImageIdentity(WholeImage(image), identity, clone ? 1 : 0);
}

// The whole-chip erase, the half-second wait and the vendor restart, after
// which the bridge runs its ROM code. A failed erase or a bridge that does
// not come back ends the port: the updates that are on show Fail.
bool PortWorker::EraseAndRestartToRom(bool firmwareOn, bool eepromOn) {
    const auto failOn = [&] { FinishCombinedUpdate(false, firmwareOn, eepromOn); };
    if (bridge::WriteFlashBlockDf(Path().c_str(), 0, nullptr, 0, bridge::kEraseChip) != 1) {
        failOn();
        return false;
    }
    platform::SleepMs(kAfterChipEraseMs);
    if (!RunRestartBarrier(job_.portIndex, copy().MPResetWait, VendorRestart, failed_)) {
        failOn();
        return false;
    }
    Post();
    newest_.romState = true;
    return true;
}

// Built when it is sent: the stamp from the local time now, the random byte
// from this port's own generator, the serial as long as its stored length
// says (at most 20 characters), filled up with spaces.
bool PortWorker::WriteIdentityBlock() {
    const std::string stamp = bridge::IdentityStampOf(platform::current().clock().localTime());
    const std::uint8_t random = bridge::IdentityRandomOf(static_cast<unsigned>(random_()));
    const auto length = static_cast<std::size_t>(
        std::clamp(copy().identitySerialLength, 0, static_cast<std::int32_t>(kSerialChars)));
    std::string serial(FieldText(copy().identitySerial).substr(0, length));
    serial.resize(kSerialChars, ' ');
    const auto block = bridge::BuildIdentityBlock72(stamp, random, serial);
    return bridge::WriteIdentityBlock(Path().c_str(), copy().identityVid, copy().identityPid,
                                      block) != 0;
}

}  // namespace station::worker
