// qz_fwmaker: writes the project's stand-in firmware files.
//
//   qz_fwmaker files FOLDER      one firmware file per family
//   qz_fwmaker resources FOLDER  the stand-in resources ("QZT287FW" and the
//                                manufacturing loaders "QZR9xx_ROMn_MFG")
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "tools/fwmaker/fwmaker.h"

namespace {

// Writes either the firmware files or the resources into a folder given on the command line,
// creating the folder if needed. The mode picks WriteFiles or WriteResources, which have the
// fwmaker functions build each file in memory and pass the bytes to Write. A failed write is
// reported on stderr and remembered while the remaining files are still tried, so one run names
// every file that could not be written. The exit code is 0 when all went well, 1 for a folder or
// write failure and 2 for wrong arguments.
struct NamedFile {
    const char* name;
    records::ChipType chipType;
    const char* chipNumber;
};

// One file per family the station checks, named after the chip it is built for.
constexpr NamedFile kFiles[] = {
    {"qzt4122.bin", records::kQzt412, "4122"},   {"qzt4161.bin", records::kQzt416, "4161"},
    {"qzt416E.bin", records::kQzt416E, "416E"},  {"qzt628.bin", records::kQzt628, "6281"},
    {"qzt632.bin", records::kQzt632, "6321"},    {"qzt857.bin", records::kQzt857, "8571"},
    {"qzt4141.bin", records::kQzt414A1, "4141"}, {"qzt706.bin", records::kQzt706, "7061"},
    {"qzt845.bin", records::kQzt845, "8451"},    {"qzt939.bin", records::kQzt939, "9391"},
    {"qzt949.bin", records::kQzt949, "949"},
};

// Replaces a file that is already there. A failed open needs no check of its own, because it
// leaves the stream in a failed state that the test at the end sees.
bool Write(const std::filesystem::path& file, const fwmaker::Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the stream is tested only afterwards; an earlier test
    // could miss a full disk.
    out.close();
    if (!out) {
        std::fprintf(stderr, "qz_fwmaker: cannot write %s\n", file.string().c_str());
        return false;
    }
    return true;
}

bool WriteFiles(const std::filesystem::path& folder) {
    bool ok = true;
    for (const auto& file : kFiles) {
        // Write stands to the left of && so that it runs even when ok is already false; the other
        // way round, the first failure would skip the remaining files.
        ok = Write(folder / file.name, fwmaker::MakeFirmwareFile(file.chipType, file.chipNumber)) &&
             ok;
    }
    ok = Write(folder / "qzt921.bin", fwmaker::MakeImage256K("921", false)) && ok;
    return Write(folder / "qzt921clone.bin", fwmaker::MakeImage256K("921", true)) && ok;
}

bool WriteLoader(const std::filesystem::path& folder, const bridge::MfgLoader& loader) {
    return Write(folder / std::string(loader.name), fwmaker::MakeMfgLoader(loader));
}

bool WriteResources(const std::filesystem::path& folder) {
    bool ok = Write(folder / "QZT287FW", fwmaker::MakeQzt287Resource());
    for (const auto& loader : bridge::kMfgLoaders) {
        ok = WriteLoader(folder, loader) && ok;
    }
    return WriteLoader(folder, bridge::kQzr947Loader) && ok;
}

}  // namespace

int main(int argc, char** argv) {
    // The count is tested first, so argv[1] is read only when it exists.
    if (argc != 3 ||
        (std::string_view(argv[1]) != "files" && std::string_view(argv[1]) != "resources")) {
        std::fprintf(stderr, "usage: qz_fwmaker files|resources FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[2];
    std::error_code error;
    // A folder that already exists is not an error here, so a second run writes into the same
    // place.
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "qz_fwmaker: cannot make %s: %s\n", argv[2], error.message().c_str());
        return 1;
    }
    const bool ok =
        std::string_view(argv[1]) == "files" ? WriteFiles(folder) : WriteResources(folder);
    return ok ? 0 : 1;
}
