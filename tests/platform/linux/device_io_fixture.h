#pragma once
// The Linux device I/O on a fake kernel, with no sysfs and /dev at /fake/dev.
#include <gtest/gtest.h>

#include "fake_kernel.h"
#include "platform/linux/linux_device_io.h"

namespace linuxtest {

class DeviceIoOnFakeKernel : public ::testing::Test {
  protected:
    static constexpr platform::DeviceHandle kHandle = 40;

    FakeKernel kernel;
    host::SystemCalls calls = kernel.Calls();
    linuxbackend::LinuxDeviceIo io{calls, "/nonexistent-sysfs",
                                   linuxbackend::DevPathPassThrough("/fake/dev")};
};

}  // namespace linuxtest
