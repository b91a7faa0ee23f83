// The station's folder compare as a process of its own, to time against
// diff -r -q on the same two trees (compare_bench.cpp): the master is
// counted as a run counts it, then the copy is compared with "Advance
// Compare" on, on the machine's own platform.
//
//   qz_compare_folders MASTER COPY    exit 0 same, 1 different, 2 usage
#include <cstdio>

#include "disk/folder_compare.h"
#include "platform/linux/linux_platform.h"
#include "platform/platform.h"
#include "records/production_settings.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MASTER COPY\n", argv[0]);
        return 2;
    }
    linuxbackend::LinuxPlatform machine;
    platform::install(&machine);
    records::ProductionSettings settings;
    settings.bAdvenceCompare = 1;
    const bool counted = disk::CompareFolderTree(argv[1], "", 0, settings) == 1;
    const bool same = counted && disk::CompareFolders(argv[1], argv[2], settings) == 1;
    platform::install(nullptr);
    return same ? 0 : 1;
}
