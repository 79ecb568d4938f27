// SPDX-License-Identifier: MIT
#include "falbrin/core/SplitError.hpp"

#include <utility>

namespace falbrin {

SplitError::SplitError(Kind kind, std::string description) : kind_(kind), description_(std::move(description)) {}

SplitError SplitError::message(std::string text) {
    // The description is never empty, so an empty message still tells the user something failed.
    if (text.empty()) {
        text = "操作失败。";
    }
    return SplitError(Kind::message, std::move(text));
}

SplitError SplitError::cancelled() { return SplitError(Kind::cancelled, "导出已取消"); }

}  // namespace falbrin
