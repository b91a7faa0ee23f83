// The run's preparation on the window thread: everything the workers share,
// made before the first of them starts and left unchanged until the last
// has ended.
#include <algorithm>
#include <string>
#include <vector>

#include "disk/folder_compare.h"
#include "disk/image_links.h"
#include "disk/rw_pattern_file.h"
#include "disk/volume_paths.h"
#include "records/chip_type.h"
#include "records/fixed_text.h"
#include "station/messages.h"
#include "station/production_run.h"
#include "station/run_eeprom_image.h"
#include "station/run_messages.h"
#include "station/software_image_path.h"

namespace station {
namespace {

std::string PatternErrorText(const std::string& file) {
    std::string text = "Unable to read the R/W test pattern file : ";
    return text.append(file);
}

// The chip type the default product ID and the standby byte go by: the
// device refresh's reference chip, or when no refresh recognised one, the
// first chip of this run.
records::ChipType BatchChipType(records::ChipType firstChipType) {
    const records::ChipType reference = records::ChipTypePart(records::ReferenceChip);
    return reference != records::kChipNone ? reference : firstChipType;
}

// The copy and the compare follow the image's links: one that loops would
// hang the baseline's count and fill every volume, one that leads out of the
// image would copy the host's files. Either stops the run before any port.
bool ImageLinksRefused(const records::ProductionSettings& settings) {
    const std::string_view master = MasterFolderOf(records::FieldText(settings.SwImgPath));
    const auto fault = master.empty() ? std::nullopt : disk::SoftwareImageLinkFault(master);
    if (!fault) {
        return false;
    }
    ShowError(*fault, std::string(kErrorCaption), false);
    return true;
}

}  // namespace

bool ProductionRun::Prepare(records::ChipType firstChipType) {
    const auto& s = live_.settings;
    if (s.EnEEPROMUpdate != 0) {
        PrepareEepromImage(firstChipType);
    }
    if (s.EnRWTest != 0 && !LoadRwPattern()) {
        return false;
    }
    if (!LoadFirmwareFile()) {
        return false;
    }
    if (s.EnSWCopy != 0 || s.EnFolderCompare != 0) {
        PrepareSoftwareImage();
        if (ImageLinksRefused(live_.settings)) {
            return false;
        }
    }
    if (s.EnFolderCompare != 0) {
        CountMasterTree();
    }
    context_ = RunContext{};
    context_.live = live_;
    context_.switches = TakeStationSwitches();
    context_.host = &host_;
    context_.eepromImage = s.EepromImage;
    context_.firmwareImage = firmware_.bytes();
    return true;
}

void ProductionRun::PrepareEepromImage(records::ChipType firstChipType) {
    const auto messages =
        PrepareRunEepromImage(live_.settings, live_.controls, BatchChipType(firstChipType));
    for (const auto& message : messages) {
        ShowPlainMessage(message);
    }
    serials_ = TakeRunSerials(live_.settings);
}

// The pattern is read into a scratch buffer first, so a file that gives
// nothing leaves the pattern of the last good load, and the run stops
// rather than test every disk with a pattern of zeros.
bool ProductionRun::LoadRwPattern() {
    const std::string file(records::FieldText(live_.settings.WriteFileName));
    if (disk::RwPatternBuffers.loaded && file == patternFile_) {
        return true;
    }
    std::vector<std::uint8_t> scratch(disk::kRwPatternBytes, 0);
    const std::int32_t stored = disk::ReadHexPatternFile(file.c_str(), scratch.data(), 0);
    if (stored <= 0) {
        ShowError(PatternErrorText(file), std::string(kErrorCaption), false);
        return false;
    }
    std::copy(scratch.begin(), scratch.end(), disk::RwPatternBuffers.bytes.begin());
    disk::RwPatternBuffers.storedBytes = stored;
    disk::RwPatternBuffers.loaded = true;
    patternFile_ = file;
    return true;
}

bool ProductionRun::LoadFirmwareFile() {
    firmware_.Free();
    if (live_.settings.EnFWUpdate == 0) {
        return true;
    }
    const std::string file(records::FieldText(live_.settings.FwFileName));
    const FirmwareLoad load = firmware_.Load(file);
    if (load != FirmwareLoad::Loaded) {
        const std::string text = load == FirmwareLoad::TooLarge ? FirmwareTooLargeText(file)
                                                                : FirmwareOpenErrorText(file);
        ShowError(text, std::string(kFirmwareErrorCaption), false);
        return false;
    }
    if (const auto mismatch = CloneMarkMismatch(firmware_, live_.controls.cloneProductTicked)) {
        ShowError(std::string(*mismatch), std::string(kFirmwareErrorCaption), false);
        firmware_.Free();
        return false;
    }
    return true;
}

// The compare reads SwImgPath as well, so it is prepared for either step.
// A folder that does not exist leaves it empty: the steps then fail on
// every port instead of copying or walking from the host's root.
void ProductionRun::PrepareSoftwareImage() {
    const std::string& typed = live_.controls.swImgPathText;
    records::CopyText(live_.settings.SwImgPath, "");
    if (IsExistingFolder(SoftwareImageFolder(typed))) {
        records::CopyTextIfFits(live_.settings.SwImgPath, SoftwareImageSource(typed));
    }
}

// The master's folders and files, counted once; every worker's compare
// checks its copy against these counts.
void ProductionRun::CountMasterTree() {
    auto& s = live_.settings;
    s.expectedFolderCount = 0;
    s.expectedFileCount = 0;
    const std::string_view master = MasterFolderOf(records::FieldText(s.SwImgPath));
    if (!master.empty()) {
        // Counting only: the counts land in s, there is no copy to compare.
        (void)disk::CompareFolderTree(disk::WithSeparator(master).c_str(), "", 0, s);
    }
}

}  // namespace station
