/*
 * Keeps a disk image in a file of fixed size, whose reads and writes share one stream and are
 * refused once set-up has failed.
 */
#include "platform/sim/sparse_disk.h"

#include <system_error>

namespace sim {

SparseDisk::SparseDisk(std::filesystem::path file, std::uint64_t bytes)
    : file_(std::move(file)), size_(bytes) {
    { std::ofstream create(file_, std::ios::binary | std::ios::trunc); }
    std::error_code error;
    // Growing a file by truncation leaves a hole: no data block is written.
    std::filesystem::resize_file(file_, size_, error);
    stream_.open(file_, std::ios::binary | std::ios::in | std::ios::out);
    ok_ = !error && stream_.is_open();
}

bool SparseDisk::inside(std::uint64_t offset, std::size_t length) const {
    // Written as a subtraction because offset + length could wrap. With size 1000 and offset 990,
    // length 10 passes and 11 fails.
    return offset <= size_ && length <= size_ - offset;
}

bool SparseDisk::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (!ok_ || !inside(offset, out.size())) {
        return false;
    }
    // Failure flags stay set until cleared, and would make this read fail too.
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(offset));
    stream_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(stream_);
}

bool SparseDisk::write(std::uint64_t offset, std::span<const std::uint8_t> data) {
    if (!ok_ || !inside(offset, data.size())) {
        return false;
    }
    stream_.clear();
    stream_.seekp(static_cast<std::streamoff>(offset));
    stream_.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
    // Flushing lets other programs see the data and brings a delayed write error into the result.
    stream_.flush();
    return static_cast<bool>(stream_);
}

}  // namespace sim
