// Clearing the web view's folders of what would hold it up: only what holds no data goes, and no
// link is followed out of the folder.

#include "base/files.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;

void make_socket(const fs::path& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(fd);
}

TEST(RemoveSpecialFiles, TakesFifosSocketsAndLinksAndLeavesFilesFoldersAndLinkTargets) {
    test_support::TempFolder temp;
    const auto folder = temp.path() / "webkit";
    const auto outside = temp.path() / "outside.txt";
    fs::create_directories(folder / "storage" / "deeper");
    std::ofstream(folder / "storage" / "salt") << "12345678";
    std::ofstream(outside) << "kept";
    ASSERT_EQ(mkfifo((folder / "storage" / "deeper" / "fifo").c_str(), 0600), 0);
    make_socket(folder / "socket");
    fs::create_symlink(outside, folder / "link-to-a-file");
    fs::create_symlink(temp.path(), folder / "storage" / "link-to-a-folder");
    fs::create_symlink(folder / "loop", folder / "loop");

    auto removed = orvenko::remove_special_files(folder, 100, 8);

    EXPECT_THAT(removed, UnorderedElementsAre(folder / "storage" / "deeper" / "fifo", folder / "socket",
                                              folder / "link-to-a-file", folder / "storage" / "link-to-a-folder",
                                              folder / "loop"));
    EXPECT_TRUE(fs::is_directory(folder / "storage" / "deeper"));
    std::ifstream salt(folder / "storage" / "salt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(salt), {}), "12345678");
    EXPECT_TRUE(fs::exists(outside));
}

// Each entry beneath `folder` by its path there, with its kind, links not followed.
std::map<fs::path, fs::file_type> tree_of(const fs::path& folder) {
    std::map<fs::path, fs::file_type> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        tree.emplace(entry.path().lexically_relative(folder), entry.symlink_status().type());
    return tree;
}

// The folders themselves may have been replaced by links to a folder elsewhere, whose entries are
// not the data folder's to remove: the links go, and nothing behind them is touched.
TEST(RemoveSpecialFiles, TakesAFolderThatIsALinkAndLeavesWhatItPointsTo) {
    test_support::TempFolder temp;
    const auto elsewhere = temp.path() / "elsewhere";
    fs::create_directories(elsewhere / "deeper");
    std::ofstream(elsewhere / "file") << "kept";
    ASSERT_EQ(mkfifo((elsewhere / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((elsewhere / "deeper" / "fifo").c_str(), 0600), 0);
    make_socket(elsewhere / "socket");
    fs::create_symlink(elsewhere / "file", elsewhere / "link-to-a-file");
    fs::create_symlink(elsewhere / "deeper", elsewhere / "link-to-a-folder");
    fs::create_symlink(elsewhere / "nothing", elsewhere / "dangling-link");
    // A device node needs the right to make one, which root in a container may lack.
    const bool device_made = mknod((elsewhere / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    const auto before = tree_of(elsewhere);
    ASSERT_EQ(before.size(), device_made ? 9u : 8u);

    const auto data = temp.path() / "data";
    fs::create_directories(data);
    fs::create_symlink(elsewhere, data / "webkit");
    fs::create_symlink(elsewhere / "deeper", data / "webkit-cache");

    std::vector<fs::path> removed;
    for (const auto& folder : {data / "webkit", data / "webkit-cache"})
        std::ranges::move(orvenko::remove_special_files(folder, 100, 8), std::back_inserter(removed));

    EXPECT_THAT(removed, UnorderedElementsAre(data / "webkit", data / "webkit-cache"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(data / "webkit")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(data / "webkit-cache")));
    EXPECT_EQ(tree_of(elsewhere), before);
    if (!device_made) GTEST_SKIP() << "no device node could be made here; the other kinds were checked";
}

}  // namespace
