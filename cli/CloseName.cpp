// SPDX-License-Identifier: MIT
#include "CloseName.hpp"

#include <algorithm>
#include <cstddef>

namespace falbrin::cli {

namespace {

// The restricted Damerau-Levenshtein distance: a swap of neighbours is one edit, as the commonest
// slip of the fingers ("--josn") should be.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t replace = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + replace});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// Two edits turn most short names into one another.
std::size_t allowedEdits(std::string_view name) noexcept { return name.size() <= 5 ? 1 : 2; }

}  // namespace

std::optional<std::string> closeName(std::string_view typed, const std::vector<std::string>& names) {
    if (typed.empty()) {
        return std::nullopt;
    }
    const auto begun = [typed](const std::string& name) { return name.starts_with(typed); };
    if (std::count_if(names.begin(), names.end(), begun) == 1) {
        return *std::find_if(names.begin(), names.end(), begun);
    }
    std::optional<std::string> nearest;
    std::size_t nearestDistance = 0;
    bool tied = false;
    for (const std::string& name : names) {
        const std::size_t distance = editDistance(typed, name);
        if (distance > allowedEdits(name)) {
            continue;
        }
        if (!nearest || distance < nearestDistance) {
            nearest = name;
            nearestDistance = distance;
            tied = false;
        } else if (distance == nearestDistance) {
            tied = true;
        }
    }
    if (tied) {
        return std::nullopt;
    }
    return nearest;
}

}  // namespace falbrin::cli
