/*
 * Rethrows the stored exception only to catch it again and read its text.
 */
#include "base/thrown.h"

namespace orvenko {

std::string thrown_text(const std::exception_ptr& thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "a thrown value that is no std::exception";
    }
}

}  // namespace orvenko
