#pragma once
// The Linux device I/O on a fake kernel, with no sysfs and /dev at /fake/dev.
// Debug lines and the pauses of the re-read retries are recorded, and the
// refused-command notice is the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_kernel.h"
#include "platform/linux/linux_device_io.h"

namespace linuxtest {

// Records what the backend says and waits for, instead of saying and waiting.
struct DeviceIoRecorder {
    std::vector<std::string> debugLines;
    std::vector<std::uint32_t> pauses;
    linuxbackend::OnceNotice rawIoNotice;

    linuxbackend::LinuxDeviceIoOptions Options(linuxbackend::Unmounter unmount = {}) {
        linuxbackend::LinuxDeviceIoOptions options;
        options.devRoot = "/fake/dev";
        options.unmount = std::move(unmount);
        options.debugLine = [this](const std::string& line) { debugLines.push_back(line); };
        options.pause = [this](std::uint32_t milliseconds) { pauses.push_back(milliseconds); };
        options.rawIoNotice = &rawIoNotice;
        return options;
    }
};

class DeviceIoOnFakeKernel : public ::testing::Test {
  protected:
    static constexpr platform::DeviceHandle kHandle = 40;

    FakeKernel kernel;
    host::SystemCalls calls = kernel.Calls();
    DeviceIoRecorder recorder;
    linuxbackend::LinuxDeviceIo io{calls, "/nonexistent-sysfs",
                                   linuxbackend::DevPathPassThrough("/fake/dev"),
                                   recorder.Options()};
};

}  // namespace linuxtest
