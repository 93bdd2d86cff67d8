#pragma once
// Files of the data folder, which anyone who can write there may have replaced by anything: they
// are read so that nothing found at their path can block, throw or flood the program, and the
// folder is made for its owner alone. Any thread; each call waits on the disk.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace orvenko {

// The bytes of the regular file at `file` (a symbolic link to one counts), or none when nothing is
// there. Anything else at the path (a directory, a FIFO, a device, a file larger than `max_bytes`,
// one that cannot be opened or read) is an error that says why. The path is looked at before it is
// opened, opened without waiting, and looked at again before a byte is read.
Result<std::optional<std::string>> read_regular_file(const std::filesystem::path& file, std::size_t max_bytes);

// Writes `bytes` to `file` through a temporary file beside it that is then renamed over it, so a
// reader sees the old file or the new one, never half of one. Whatever lies at the temporary path
// is removed first; only its owner may read the new file.
Result<void> replace_file(const std::filesystem::path& file, std::string_view bytes);

// Makes `folder` and its missing parents; the folder itself is made for its owner alone (mode
// 0700). An existing folder is left as it is.
Result<void> make_private_folder(const std::filesystem::path& folder);

// Removes what beneath `folder` is neither a folder nor a regular file (FIFOs, sockets, devices,
// symbolic links), and gives what it removed. `folder` itself goes too when it is such a thing (a
// link to a folder elsewhere, say): no link is ever followed, so nothing outside it is touched. It
// looks at no more than `max_entries` entries, `max_depth` folders deep.
std::vector<std::filesystem::path> remove_special_files(const std::filesystem::path& folder, std::size_t max_entries,
                                                        int max_depth);

}  // namespace orvenko
