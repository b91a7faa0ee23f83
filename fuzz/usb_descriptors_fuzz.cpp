// Drives the decoders of what a device on a hub port sends: the device
// descriptor, the language table and the string descriptors, and their
// conversion to the 8-bit texts of a port record. The first 18 bytes are the
// device descriptor; the rest feeds a hub that answers every string request
// with the next reply (success or failure, any length, more than was asked).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "bridge/usb_device_descriptor.h"
#include "bridge/usb_string_descriptors.h"
#include "fuzz/fuzz_checks.h"
#include "platform/platform.h"

namespace {

using fuzz::TrapUnless;
using fuzz::TrapUnlessTerminated;

class ReplyHubs final : public platform::UsbHubs {
  public:
    explicit ReplyHubs(FuzzedDataProvider& data) : data_(data) {}

    platform::HubHandle openHub(const char*, platform::ErrorCode*) override { __builtin_trap(); }
    void closeHub(platform::HubHandle) override { __builtin_trap(); }
    platform::CallOutcome portCount(platform::HubHandle, std::uint8_t&) override {
        __builtin_trap();
    }
    platform::CallOutcome connection(platform::HubHandle, std::uint32_t,
                                     platform::UsbConnectionInfo&) override {
        __builtin_trap();
    }
    std::optional<std::u16string> connectionName(platform::HubHandle, std::uint32_t) override {
        __builtin_trap();
    }
    std::optional<std::u16string> driverKeyName(platform::HubHandle, std::uint32_t) override {
        __builtin_trap();
    }
    platform::CallOutcome stringDescriptor(platform::HubHandle, std::uint32_t, std::uint8_t,
                                           std::uint16_t, std::uint16_t,
                                           std::string& reply) override {
        const bool ok = data_.ConsumeBool();
        reply = data_.ConsumeRandomLengthString(600);
        return {ok, ok ? 0u : 31u};
    }

  private:
    FuzzedDataProvider& data_;
};

// Only the hubs: the descriptor decoders must reach for nothing else, and
// nothing but string requests of the hubs.
class HubOnlyPlatform final : public platform::Platform {
  public:
    explicit HubOnlyPlatform(FuzzedDataProvider& data) : hubs_(data) {}
    platform::DeviceIo& deviceIo() override { __builtin_trap(); }
    platform::DeviceTree& deviceTree() override { __builtin_trap(); }
    platform::UsbHubs& usbHubs() override { return hubs_; }
    platform::Volumes& volumes() override { __builtin_trap(); }
    platform::SystemFormatter& systemFormatter() override { __builtin_trap(); }
    platform::System& system() override { __builtin_trap(); }
    platform::Clock& clock() override { __builtin_trap(); }
    platform::DeviceEvents& deviceEvents() override { __builtin_trap(); }

  private:
    ReplyHubs hubs_;
};

// The 8-bit text has one character per UTF-16 character (a surrogate pair is
// one), and a text without NUL units converts to one without NUL bytes.
void CheckConversion(std::u16string_view wide) {
    const std::string ansi = bridge::WideToAnsiAlloc(wide);
    TrapUnless(ansi.size() <= wide.size());
    TrapUnless(wide.find(u'\0') != std::u16string_view::npos ||
               ansi.find('\0') == std::string::npos);
}

void DecodeReplies(std::string_view reply) {
    (void)bridge::FirstLanguageOf(reply);
    const std::u16string text = bridge::StringDescriptorText(reply);
    // The units after the two header bytes, an odd last byte one of its own.
    TrapUnless(text.size() <= (reply.size() < 2 ? 0 : (reply.size() - 1) / 2));
    TrapUnless(text.find(u'\0') == std::u16string::npos);
    CheckConversion(text);
    std::u16string raw(reply.size() / 2, u'\0');
    std::memcpy(raw.data(), reply.data(), raw.size() * 2);
    CheckConversion(raw);
}

void ReadDevice(FuzzedDataProvider& data) {
    bridge::UsbDeviceDescriptor descriptor{};
    data.ConsumeData(descriptor.data(), descriptor.size());
    HubOnlyPlatform hubOnly(data);
    platform::install(&hubOnly);
    records::PortRecord record;
    const auto languageId = data.ConsumeIntegral<std::uint16_t>();
    (void)bridge::DisplayDeviceDescriptor(1, 1, record, languageId, descriptor);
    platform::install(nullptr);
    const auto ids = bridge::DecodeDeviceDescriptor(descriptor);
    TrapUnless(record.vid == ids.vid && record.pid == ids.pid);
    TrapUnlessTerminated(record.manufacturer);
    TrapUnlessTerminated(record.product);
    TrapUnlessTerminated(record.serial);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DecodeReplies(std::string_view(reinterpret_cast<const char*>(data), size));
    FuzzedDataProvider provider(data, size);
    ReadDevice(provider);
    return 0;
}
