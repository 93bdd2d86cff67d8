#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace orvenko {

namespace fs = std::filesystem;

namespace {

std::string system_text(int error) { return std::error_code(error, std::system_category()).message(); }

std::unexpected<Error> system_failure(int error) { return fail(Error(system_text(error), Domain::System, error)); }

class OwnedDescriptor {
public:
    explicit OwnedDescriptor(int fd) : m_fd(fd) {}
    ~OwnedDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

    int get() const { return m_fd; }
    // Closes now, for a caller that must know whether the last write reached the file.
    int close() { return ::close(std::exchange(m_fd, -1)); }

private:
    int m_fd;
};

// Why a path that is not a regular file cannot be read as one.
Result<void> regular_of_bounded_size(const struct stat& status, std::size_t max_bytes) {
    const mode_t kind = status.st_mode & S_IFMT;
    if (kind == S_IFDIR) return fail("it is a directory");
    if (kind == S_IFIFO) return fail("it is a FIFO");
    if (kind == S_IFSOCK) return fail("it is a socket");
    if (kind == S_IFCHR || kind == S_IFBLK) return fail("it is a device");
    if (kind != S_IFREG) return fail("it is not a regular file");
    if (static_cast<std::uintmax_t>(status.st_size) > max_bytes)
        return fail(fmt::format("it is larger than {} bytes", max_bytes));
    return {};
}

}  // namespace

Result<std::optional<std::string>> read_regular_file(const fs::path& file, std::size_t max_bytes) {
    struct stat status {};
    // Only a regular file is opened: opening a FIFO waits for a writer, and opening a device can
    // do anything.
    if (::stat(file.c_str(), &status) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return system_failure(errno);
    }
    if (auto fits = regular_of_bounded_size(status, max_bytes); !fits) return std::unexpected(fits.error());
    // Something else may take the file's place between the look and the open; without waiting, that
    // cannot hold the caller, and the second look refuses it.
    OwnedDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return system_failure(errno);
    if (::fstat(fd.get(), &status) != 0) return system_failure(errno);
    if (auto fits = regular_of_bounded_size(status, max_bytes); !fits) return std::unexpected(fits.error());

    // A file that grows while it is read is cut off one byte past the limit and refused.
    std::string bytes(max_bytes + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return system_failure(errno);
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > max_bytes) return fail(fmt::format("it is larger than {} bytes", max_bytes));
    bytes.resize(filled);
    return bytes;
}

Result<void> replace_file(const fs::path& file, std::string_view bytes) {
    auto temporary = file;
    temporary += ".tmp";
    std::error_code ignored;
    fs::remove(temporary, ignored);
    // O_EXCL: whatever could not be removed is never written through, and never a FIFO waited on.
    OwnedDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return system_failure(errno);
    auto written = [&]() -> Result<void> {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t put = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return system_failure(errno);
            done += static_cast<std::size_t>(put);
        }
        if (fd.close() != 0) return system_failure(errno);
        if (::rename(temporary.c_str(), file.c_str()) != 0) return system_failure(errno);
        return {};
    }();
    if (!written) fs::remove(temporary, ignored);
    return written;
}

Result<void> make_private_folder(const fs::path& folder) {
    auto failed = [&folder](const std::string& why) {
        return fail(fmt::format("cannot create {}: {}", folder.string(), why));
    };
    std::error_code error;
    if (fs::is_directory(folder, error)) return {};
    if (folder.has_parent_path()) {
        fs::create_directories(folder.parent_path(), error);
        if (error) return failed(error.message());
    }
    // Made with its final mode: a folder that others could enter, even for a moment, could be
    // written into before it is tightened.
    if (::mkdir(folder.c_str(), 0700) == 0) return {};
    const int made_not = errno;
    if (made_not == EEXIST && fs::is_directory(folder, error)) return {};
    return failed(system_text(made_not));
}

namespace {

struct CloseDirectory {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, CloseDirectory>;

// Walks a folder through descriptors only: every entry is looked at where it lies, without
// following a link, and removed through the folder that holds it, so that a link swapped in
// anywhere (the folder itself included) is only ever removed, never walked into.
class SpecialFileSweep {
public:
    SpecialFileSweep(std::size_t max_entries, int max_depth) : m_entries_left(max_entries), m_max_depth(max_depth) {}

    // The entry `name` of the folder open as `parent`, known to its caller as `path`; `depth` is 0
    // for the swept folder itself and one more for each folder further down.
    void visit(int parent, const char* name, const fs::path& path, int depth) {
        struct stat status {};
        if (::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return;
        if (S_ISREG(status.st_mode)) return;
        if (!S_ISDIR(status.st_mode)) {
            if (::unlinkat(parent, name, 0) == 0) m_removed.push_back(path);
            return;
        }
        if (depth > m_max_depth) return;
        // O_NOFOLLOW and O_DIRECTORY: whatever took the folder's place since the look is left alone.
        const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        Directory folder(::fdopendir(fd));
        if (!folder) {
            ::close(fd);
            return;
        }
        while (m_entries_left > 0) {
            const dirent* entry = ::readdir(folder.get());
            if (entry == nullptr) break;
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            --m_entries_left;
            visit(::dirfd(folder.get()), entry->d_name, path / entry->d_name, depth + 1);
        }
    }

    std::vector<fs::path> take_removed() { return std::move(m_removed); }

private:
    std::size_t m_entries_left;
    int m_max_depth;
    std::vector<fs::path> m_removed;
};

}  // namespace

std::vector<fs::path> remove_special_files(const fs::path& folder, std::size_t max_entries, int max_depth) {
    // The folder is looked at as an entry of its parent, like everything beneath it.
    auto swept = folder.lexically_normal();
    if (!swept.has_filename()) swept = swept.parent_path();
    const auto parent_path = swept.has_parent_path() ? swept.parent_path() : fs::path(".");
    OwnedDescriptor parent(::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0) return {};
    SpecialFileSweep sweep(max_entries, max_depth);
    sweep.visit(parent.get(), swept.filename().c_str(), swept, 0);
    return sweep.take_removed();
}

}  // namespace orvenko
