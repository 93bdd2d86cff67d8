/*
 * Makes a unique folder with mkdtemp under the system temporary path, and removes it with its
 * contents on destruction, ignoring any failure.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>
#include <stdexcept>
#include <string>
#include <system_error>

namespace test_support {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pavlune-test.XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, hence the writable buffer.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace test_support
