#pragma once
// The medium behind a simulated drive: a sparse image file, so that a
// terabyte disk costs only the sectors the station wrote, and outside tools
// can open the file and read what was written. Unwritten sectors read as
// zeros. Not thread-safe: the owning bridge locks.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

namespace sim {

class SparseDisk {
  public:
    // Creates (or truncates) the file at its full size without writing data.
    SparseDisk(std::filesystem::path file, std::uint64_t bytes);

    const std::filesystem::path& file() const { return file_; }
    std::uint64_t size() const { return size_; }
    bool ok() const { return ok_; }

    // False for a range outside the disk or a file error.
    bool read(std::uint64_t offset, std::span<std::uint8_t> out);
    bool write(std::uint64_t offset, std::span<const std::uint8_t> data);

  private:
    bool inside(std::uint64_t offset, std::size_t length) const;

    std::filesystem::path file_;
    std::uint64_t size_ = 0;
    std::fstream stream_;
    bool ok_ = false;
};

}  // namespace sim
