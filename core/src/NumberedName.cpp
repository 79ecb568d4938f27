// SPDX-License-Identifier: MIT
#include "falbrin/core/NumberedName.hpp"

namespace falbrin {

std::string numberedName(std::string_view stem, std::string_view suffix, unsigned long long attempt) {
    std::string name(stem);
    if (attempt >= 2) {
        name += " (" + std::to_string(attempt) + ")";
    }
    name += suffix;
    return name;
}

}  // namespace falbrin
