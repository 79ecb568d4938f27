// SPDX-License-Identifier: MIT
#include "Parallel.hpp"

#include "falbrin/core/FileRadar.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin::cli {

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SplitError& caught) {
        return caught.isCancelled();
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace falbrin::cli
