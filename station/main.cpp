// QZMassProd. With --world FILE it starts on that simulated world, without
// it on this machine's devices, and opens the station's windows.
//
// Where no display is there (or with --console) it works on the console:
// on a world it performs one production run with the settings in
// "QZMassProd.ini" beside the program, prints each port's step states and
// the log file's path, and exits: 0 when every port passed, 2 when a port
// failed, 1 when the run did not finish (or did not start). On this
// machine's devices it only lists the bridges: a run partitions and formats
// disks, which a console program must not do to real devices without an
// operator's window in front of it.
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "platform/linux/linux_platform.h"
#include "platform/linux/raw_io_right.h"
#include "platform/sim/run_folders.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/world_loader.h"
#include "station/bridge_listing.h"
#include "station/console_run_host.h"
#include "station/log_folder_lock.h"
#include "station/production_log.h"
#include "station/production_run.h"
#include "station/settings_file.h"
#include "station/station_lifecycle.h"
#include "station/station_paths.h"
#include "station/unlock_option.h"
#include "station/window/station_window.h"
#include "station/yield_counter_file.h"

namespace {

namespace fs = std::filesystem;

bool HasOption(int argc, char** argv, const char* option) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> WorldOption(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--world") == 0) {
            return std::string(argv[i + 1]);
        }
    }
    return std::nullopt;
}

// The folder the program file lives in, where its settings and log folder
// are: this machine's system knows it.
fs::path ProgramFileFolder() {
    linuxbackend::LinuxPlatform machine;
    return machine.system().programFolder();
}

std::unique_ptr<sim::SimPlatform> LoadWorld(const std::string& file) {
    auto loaded = sim::LoadWorldFile(file);
    if (!loaded.ok()) {
        std::cerr << "QZMassProd: " << loaded.error << '\n';
        return nullptr;
    }
    // The world file chooses its clock; the demo's runs twenty times faster.
    auto world = std::make_unique<sim::SimPlatform>(std::move(*loaded.spec));
    world->simSystem().setProgramFolder(ProgramFileFolder());
    return world;
}

const char* OutcomeText(station::RunOutcome outcome) {
    switch (outcome) {
        case station::RunOutcome::NotStarted:
            return "The run did not start.";
        case station::RunOutcome::NoBridges:
            return "No recognised bridge was found.";
        case station::RunOutcome::Aborted:
            return "The run stopped during its preparation.";
        case station::RunOutcome::LogFailed:
            return "The ports ran, but the log could not be written.";
        case station::RunOutcome::Finished:
            return "The run has finished.";
    }
    return "";
}

// One run with the settings beside the program, as START would do it.
int RunDemo(std::ostream& out) {
    if (!station::EnsureLogFolder()) {
        out << station::kLogFolderError << '\n';
        return 1;
    }
    const auto folderLock = station::LockLogFolder();  // held until the program ends
    if (!folderLock) {
        return 1;
    }
    records::ProductionSettings settings;
    const station::SettingsLoad load =
        station::LoadStartupSettings(station::DefaultSettingsPath(), settings);
    if (load == station::SettingsLoad::YieldFileUnreadable ||
        load == station::SettingsLoad::LogFolderFailed) {
        return 1;
    }
    station::ProductionLog log = station::ProductionLog::SetUp();
    station::ConsoleRunHost host(out, station::LiveValuesOf(settings));
    station::ProductionRun run(host, log);
    const station::RunOutcome outcome = run.ExecuteBtnClick();
    out << "\n" << OutcomeText(outcome) << "\n";
    station::PrintPortStates(out);
    if (outcome == station::RunOutcome::Finished) {
        out << "Production log: " << log.currentLogFile().string() << '\n';
    }
    station::SaveYieldCounters(host.settings());
    out << "Yield: " << host.settings().NumberOfPass << " / " << host.settings().TotalTestCount
        << '\n';
    return station::RunExitStatus(outcome, run.allPassed());
}

// Relative paths in the settings name files beside the program, as they
// do when the station is started from its own folder.
void EnterProgramFolder() {
    std::error_code error;
    fs::current_path(station::ProgramFolder(), error);
}

int RunOnConsole(bool askedFor) {
    if (!askedFor) {
        std::cout << "No display: the station runs one batch on the console.\n";
    }
    station::ConsoleDialogs dialogs(std::cout);
    platform::installDialogs(&dialogs);
    const int status = RunDemo(std::cout);
    platform::installDialogs(nullptr);
    return status;
}

int RunThisMachine(int argc, char** argv, bool windows) {
    // Said before anything is scanned: without the right no bridge answers.
    if (!linuxbackend::MayUseRawIo()) {
        std::cerr << linuxbackend::RawIoRightMessage(linuxbackend::ThisProgram()) << '\n';
    }
    linuxbackend::LinuxPlatform machine;
    platform::install(&machine);
    int status = 0;
    if (windows) {
        EnterProgramFolder();
        status = station::window::RunStationWindow(argc, argv);
    } else {
        station::PrintBridges(station::ListBridges(), std::cout);
    }
    platform::install(nullptr);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const sim::SignalCleanup signalCleanup;  // before any thread: SIGINT/SIGTERM remove run folders
    if (const auto status = station::RunUnlockOption(argc, argv, ProgramFileFolder())) {
        return *status;
    }
    const bool console = HasOption(argc, argv, "--console");
    const bool windows = !console && station::window::DisplayAvailable();
    const auto worldFile = WorldOption(argc, argv);
    if (!worldFile) {
        return RunThisMachine(argc, argv, windows);
    }
    auto world = LoadWorld(*worldFile);
    if (!world) {
        return 1;
    }
    platform::install(world.get());
    EnterProgramFolder();
    const int status =
        windows ? station::window::RunStationWindow(argc, argv) : RunOnConsole(console);
    platform::install(nullptr);
    return status;
}
