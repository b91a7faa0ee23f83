// The worker's software steps: the copy of the software image onto the
// port's volume and the comparison of the copy with its master folder.
#include <optional>
#include <string>

#include "disk/folder_compare.h"
#include "disk/software_copy.h"
#include "records/fixed_text.h"
#include "station/port_worker_steps.h"

namespace station::worker {
namespace {

using records::FieldText;

// A master given as "folder\*.*" is compared as "folder\".
std::string MasterFolder(std::string master) {
    if (master.find("*.*") != std::string::npos) {
        master.erase(master.size() - 3);
    }
    return master;
}

}  // namespace

// "E:\<SwDstFolder>" on the port's volume; nullopt without a letter, or when
// the folder would leave the volume.
std::optional<std::string> PortWorker::VolumeFolder(char letter) const {
    if (letter == 0) {
        return std::nullopt;
    }
    const std::string folder(FieldText(live().SwDstFolder));
    return disk::SoftwareDestination(letter, folder.c_str());
}

void PortWorker::CopySoftware() {
    constexpr StepField kState = &PortRecord::swCopyState;
    if (!GateOpen(kState, Gate(copy().EnSWCopy, controls().swCopyBoxShown))) {
        return;
    }
    const auto destination = VolumeFolder(DriveLetter());
    SetState(kState, StepState::Running);
    const std::string source(FieldText(copy().SwImgPath));
    if (failed_ || !destination ||
        disk::CopySoftwareImage(source.c_str(), destination->c_str()) == 0) {
        FailStep(kState);
    } else {
        SetState(kState, StepState::Pass);
        Flush(kCopyFlushes);
    }
    Post();
}

// Without a drive letter there is no copy to compare: the step fails rather
// than compare the master with a folder on no volume.
void PortWorker::CompareFolders() {
    constexpr StepField kState = &PortRecord::folderCompareState;
    if (!GateOpen(kState, Gate(copy().EnFolderCompare, controls().folderCompareBoxShown))) {
        return;
    }
    const auto copyFolder = VolumeFolder(DriveLetter());
    const std::string master = MasterFolder(std::string(FieldText(copy().SwImgPath)));
    SetState(kState, StepState::Running);
    if (failed_ || !copyFolder ||
        (disk::CompareFolders(master.c_str(), copyFolder->c_str(), job_.settings) & 0xFF) == 0) {
        FailStep(kState);
    } else {
        SetState(kState, StepState::Pass);
    }
    Post();
}

}  // namespace station::worker
