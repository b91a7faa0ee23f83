/*
 * Finds out whether this process has the raw I/O right and words the message for when it does not.
 * MayUseRawIo reads the status file and RawIoRightFromStatus tests one bit of its effective mask;
 * an unreadable file or malformed line counts as no right. The notice is one object shared by the
 * whole process.
 */
#include "platform/linux/raw_io_right.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace linuxbackend {
namespace {

constexpr std::string_view kEffectiveKey = "CapEff:";

std::optional<std::uint64_t> ParseHex(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    // The digits must reach the end of the text; an "0x" prefix or a trailing blank gives nullopt.
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<bool> RawIoRightFromStatus(std::string_view statusText) {
    while (!statusText.empty()) {
        const auto lineEnd = statusText.find('\n');
        const std::string_view line = statusText.substr(0, lineEnd);
        if (line.starts_with(kEffectiveKey)) {
            const auto mask = ParseHex(line.substr(kEffectiveKey.size()));
            // The mask 0000000000020000 shifted right by 17 leaves 1, so the right is there;
            // 0000000000010000 leaves 0.
            return mask ? std::optional((*mask >> kCapSysRawIo & 1) != 0) : std::nullopt;
        }
        statusText.remove_prefix(lineEnd == std::string_view::npos ? line.size() : lineEnd + 1);
    }
    return std::nullopt;
}

bool MayUseRawIo(const std::string& statusPath) {
    std::ifstream file(statusPath);
    std::ostringstream text;
    text << file.rdbuf();
    return file && RawIoRightFromStatus(text.str()).value_or(false);
}

std::string RawIoRightMessage(const std::string& program) {
    return "Vendor commands need the CAP_SYS_RAWIO right, which this process lacks: run it as "
           "root or grant it with setcap cap_sys_rawio,cap_sys_admin,cap_dac_override+ep " +
           program;
}

std::string ThisProgram() {
    std::error_code error;
    // The error_code form does not throw when the link cannot be read; the message then gets a
    // plain name instead of a path.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("QZMassProd") : program.string();
}

OnceNotice& RawIoRefusalNotice() {
    static OnceNotice notice;
    return notice;
}

}  // namespace linuxbackend
