// SPDX-License-Identifier: MIT
#include "Parallel.hpp"

#include <stdexcept>

namespace falbrin::cli {

std::string describeError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        const std::string text = caught.what();
        return text.empty() ? std::string("操作失败。") : text;
    } catch (...) {
        return "操作失败。";
    }
}

}  // namespace falbrin::cli
