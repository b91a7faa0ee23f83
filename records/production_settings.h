#pragma once
// The settings of a production run, and the station-wide settings and batch
// flags kept beside it.
//
// Fields named after a settings-file key keep that key's spelling letter for
// letter (VenderID, ProductRevsion, bAdvenceCompare); fields without a key
// are named in camelCase. A new record is all zero with empty texts. The
// record holds plain values only, so copying it (into every port's job)
// copies everything.
//
// Text fields are NUL-terminated and filled with CopyText; the fixed-width
// identity fields (inquiryVendor, inquiryProduct, identityManufacturer,
// identityProduct, identitySerial) may use every byte, are filled with
// CopyFixedWidth and read with FieldText only.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace records {

inline constexpr std::size_t kEepromImageBytes = 128;

// Positions inside EepromImage where the identity sits, by entry number.
struct EepromLayoutEntry {
    enum : std::size_t {
        vidOffset,
        pidOffset,  // always vidOffset + 2
        manufacturerIndexOffset,
        productIndexOffset,
        serialIndexOffset,
        flagByteOffset,
        manufacturerOffset,
        manufacturerMaxChars,
        productOffset,
        productMaxChars,
        serialOffset,  // 0: the layout has no serial-number descriptor
        serialMaxChars,
        count,
    };
};
using EepromLayoutValues = std::array<std::int32_t, EepromLayoutEntry::count>;

struct ProductionSettings {
    char WriteFileName[160] = {};          // read/write test pattern file
    std::int32_t WRLoop = 0;               // kept with the settings; no step uses it
    std::int32_t USBWritePerformance = 0;  // MB/s; judged only when both are >= 1
    std::int32_t USBReadPerformance = 0;
    std::int32_t TotalTestCount = 0;  // yield counters
    std::int32_t NumberOfPass = 0;
    std::int64_t FreeSpace = 0;  // expected free bytes after formatting
    std::int64_t FreeSpaceRange = 0;
    std::int32_t Capacity = 0;  // GB, a CapacityTable value; 0 = no check
    std::int32_t EnFreeSpaceCheck = 0;
    std::int32_t EnPartition = 0;
    std::int32_t EnCloneProduct = 0;
    std::int32_t EnFormat = 0;
    std::int32_t EnRWTest = 0;
    std::int32_t EnEEPROMUpdate = 0;
    std::int32_t EnFWUpdate = 0;
    std::int32_t EnSWCopy = 0;
    std::int32_t EnVenderCheck = 0;  // identity verification
    std::int32_t EnUSB30Check = 0;
    std::int32_t EnFWCheck = 0;
    std::int32_t EnFolderCompare = 0;
    std::int32_t EnWriteTwoFlashes = 0;  // carried between file and window only
    char DiskLabel[80] = {};
    char FwFileName[256] = {};
    std::uint8_t DiskFormat = 0;     // 0 NTFS, 1 FAT32, 2 exFAT
    std::int32_t FmtSecPerClus = 0;  // cluster bytes; 0 = the formatter's choice
    std::int32_t clusterOptionShown = 0;
    char SwImgPath[256] = {};
    char SwDstFolder[256] = {};
    std::int32_t MPResetWait = 0;  // one-second tries to find a restarted bridge
    char VenderID[10] = {};        // up to four hexadecimal digits
    char ProductID[10] = {};
    char StringA[70] = {};  // manufacturer string to program
    char StringB[70] = {};  // product string
    char String3[70] = {};  // serial-number string, advanced per port
    char StringC[70] = {};  // third string of the chips that carry one
    char ProductRevsion[12] = {};
    std::int32_t ODDSize = 0;  // MB
    std::uint8_t StringAInc = 0;
    std::uint8_t StringBInc = 0;
    std::uint8_t String3Inc = 0;
    std::uint8_t StrBFromHDSN = 0;
    std::array<std::uint8_t, kEepromImageBytes> EepromImage{};
    std::int32_t EnManuProdStrSourceCtl = 0;
    std::int32_t EnInquiryStrSourceCtl = 0;
    char inquiryVendor[8] = {};          // fixed width
    char inquiryProduct[16] = {};        // fixed width
    char identityManufacturer[32] = {};  // fixed width
    char identityProduct[32] = {};       // fixed width
    std::uint16_t identityVid = 0;
    std::uint16_t identityPid = 0;
    char identitySerial[20] = {};  // fixed width, identitySerialLength characters
    std::int32_t identitySerialLength = 0;
    char VerifyVenderID[10] = {};  // the identity to verify ("QZEEPROMVERIFY")
    char VerifyProductID[10] = {};
    char VerifyStringA[70] = {};
    char VerifyStringB[70] = {};
    char DiskName[70] = {};
    char VolumeLabel[70] = {};
    char HDDFwRev[20] = {};
    std::int32_t EnCheckDiskName = 0;
    std::int32_t EnCheckVolLabel = 0;
    std::int32_t EnCheckHDDFwRev = 0;
    char StringMaxSn[72] = {};
    std::int32_t TableType = 0;  // configuration-memory table type 1 to 3
    std::uint8_t MapToHDName = 0;
    EepromLayoutValues EepromLayout{};
    std::int32_t StandbyTimer = 0;  // minutes
    std::int32_t EEPROMRetry = 0;
    std::int32_t MPVersion = 0;  // once a file set it, later loads keep it
    char ProductModel[32] = {};
    std::int32_t ShowRWPerf = 0;
    std::int32_t RWDataSize = 0;  // MB of the measured read/write pass
    float PerfShift = 0.0f;       // factor on the measured speeds
    std::int32_t expectedFolderCount = 0;
    std::int32_t expectedFileCount = 0;
    std::int32_t bAdvenceCompare = 0;  // folder compare compares contents too
};

// ---------------------------------------------------------------------------
// Station-wide settings and batch flags. The UI thread writes them (the
// settings loader, the device refresh) while port workers and safe-removal
// threads may read them, so every one is an atomic.

inline constexpr std::uint8_t kParallelFlashTypeNone = 0xFF;

// Loaded from the settings file. Their values at program start are the
// definitions' (all 0 but ParallelFlashType); the loader supplies the values
// for a missing key.
extern std::atomic<std::uint8_t> ParallelFlashType;  // 0 ATMEL, 1 PMC, 2 SST, 0xFF none
extern std::atomic<std::int32_t> EEPROMOnly;
extern std::atomic<std::int32_t> QZT705WDHDD;
extern std::atomic<std::int32_t> QZT705REU;
extern std::atomic<std::int32_t> EnOver2TBMulLun;
extern std::atomic<std::int32_t> EnMultiSec;
extern std::atomic<std::int32_t> QZ845PWMode;
extern std::atomic<std::int32_t> MPSafeRemove;
extern std::atomic<std::int32_t> MPPassLabel;
extern std::atomic<std::int32_t> MPEEPROMToLog;
extern std::atomic<std::int32_t> MPEEPROMAtHDD;
extern std::atomic<std::int32_t> MPSnAToZ;
extern std::atomic<std::int32_t> MPHalvoryCustomer;
extern std::atomic<std::int32_t> EnQZR921StandbyTime;
extern std::atomic<std::uint8_t> freeSpaceCheckOn;  // set from EnFreeSpaceCheck

// The main window's station settings, kept here so that the core reads them
// without the window.
extern std::atomic<std::int32_t> MPDevCount;  // devices auto-run waits for; 0 = any
extern std::atomic<std::int32_t> ShowRWPerf;
extern std::atomic<std::int32_t> SupportODD;
extern std::atomic<std::int32_t> MPAutorun;
extern std::atomic<std::int32_t> CheckMaxSn;

// Batch flags the device refresh derives from the attached bridges.
extern std::atomic<std::int32_t> ParallelFamilyPresent;  // chip types 26, 31
extern std::atomic<std::int32_t> MixedFamilyBatch;
extern std::atomic<std::int32_t> Qzt705FamilyPresent;  // chip types 17, 18
extern std::atomic<std::int32_t> AutoRunReady;
extern std::atomic<std::int32_t> StandbyTimerSupported;
extern std::atomic<std::int32_t> StringCSupported;
extern std::atomic<std::uint32_t> ChipTypeMask;   // bit n: a bridge of chip type n
extern std::atomic<std::uint16_t> ReferenceChip;  // chip type and revision
extern std::atomic<std::int32_t> Usb3ChipPresent;
extern std::atomic<std::int32_t> LegacyTablesOnly;
extern std::atomic<std::int32_t> Type3TableAvailable;
extern std::atomic<std::int32_t> FirmwareUpdateAllowed;
extern std::atomic<std::int32_t> OddSizeSupported;
extern std::atomic<std::int32_t> StringSourceCtlSupported;

// Puts every global above back to its program-start value (tests, and a
// second main window).
void ResetSettingsGlobals();

// Values by position in the cluster-size list ("Default", "512", "4096",
// "32768").
inline constexpr std::array<std::int32_t, 4> ClusterSizeTable = {0, 512, 4096, 32768};

// Disk sizes in GB by position in the capacity list ("Don't Care", "80 GB" ...
// "1T", "1T 5", "2T").
inline constexpr std::array<std::int32_t, 13> CapacityTable = {0,   80,  120, 160,  250,  320, 400,
                                                               500, 640, 750, 1000, 1500, 2000};

}  // namespace records
