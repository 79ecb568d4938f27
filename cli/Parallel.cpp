// SPDX-License-Identifier: MIT
#include "Parallel.hpp"

#include "falbrin/core/SplitError.hpp"

namespace falbrin::cli {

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
