// SPDX-License-Identifier: MIT
#include "Parallel.hpp"

#include <stdexcept>

#include "falbrin/core/SplitError.hpp"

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

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SplitError& caught) {
        return caught.isCancelled();
    } catch (...) {
        return false;
    }
}

}  // namespace falbrin::cli
