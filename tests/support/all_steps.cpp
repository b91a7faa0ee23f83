/*
 * Fills a settings record in two parts, the identity checks and then the disk steps. Fields that
 * neither part sets keep what the caller had in them.
 */
#include "tests/support/all_steps.h"

#include "records/fixed_text.h"

namespace support {
namespace {

// What the default simulated bridge reports about itself and its disk.
void IdentityChecksOn(records::ProductionSettings& s) {
    // Each switch needs its matching texts: a text that differs from what the bridge reports would
    // fail the check.
    s.EnVenderCheck = 1;
    records::CopyText(s.VerifyVenderID, "1F3C");
    records::CopyText(s.VerifyProductID, "6A21");
    records::CopyText(s.VerifyStringA, "QZ Technology");
    records::CopyText(s.VerifyStringB, "QZ USB Bridge");
    s.EnCheckDiskName = 1;
    records::CopyText(s.DiskName, "QZ QZ416 Bridge");
}

void DiskStepsOn(records::ProductionSettings& s, const std::filesystem::path& patternFile) {
    s.EnPartition = 1;
    s.EnFormat = 1;
    records::CopyText(s.DiskLabel, "QZDISK");
    s.EnRWTest = 1;
    s.RWDataSize = 2;
    s.PerfShift = 1.0f;
    // The only value the caller chooses; the others are fixed here.
    records::CopyText(s.WriteFileName, patternFile.string());
    s.EnSWCopy = 1;
    s.EnFolderCompare = 1;
    records::CopyText(s.SwDstFolder, "SW");
}

}  // namespace

void AllStepsOn(records::ProductionSettings& settings, const std::filesystem::path& patternFile) {
    IdentityChecksOn(settings);
    DiskStepsOn(settings, patternFile);
}

}  // namespace support
