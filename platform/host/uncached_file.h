#pragma once
// Files of a volume opened past the page cache: O_DIRECT where the file
// system takes it, and where it refuses (EINVAL at open: tmpfs before 6.6,
// some FUSE and network file systems) a buffered descriptor that finish()
// syncs. Transfers are pread/pwrite at the file's own position, gathering
// short transfers and retrying EINTR.
#include <filesystem>
#include <memory>

#include "platform/host/system_calls.h"
#include "platform/volumes.h"

namespace host {

// CreateNew makes the file exclusively (O_EXCL) first and then reopens it
// for direct writes, so that a refused O_DIRECT never leaves a half-made
// open behind; when the second open fails the new file is removed again.
std::unique_ptr<platform::UncachedFile> OpenUncachedFile(const SystemCalls& calls,
                                                         const std::filesystem::path& file,
                                                         platform::UncachedOpen how);

}  // namespace host
