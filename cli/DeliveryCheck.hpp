// SPDX-License-Identifier: MIT
#pragma once

// `radar --check`: a file's standards figures against the loudness limits of a delivery profile,
// and `profiles`, the list of the built-in ones.

#include <string>
#include <string_view>
#include <vector>

#include "falbrin/core/DeliveryProfile.hpp"
#include "falbrin/core/FileRadar.hpp"

namespace falbrin::cli {

/// What --check names: the key of a built-in profile ("r128") or a form of one's own
/// ("I=-23±1,TP<=-1"), which goes by the key and name "custom". Anything else is a UsageError that
/// names what is wrong.
[[nodiscard]] DeliveryProfile parseCheck(std::string_view text);

/// One limit of a profile and how the file met it.
struct DeliveryCriterion {
    std::string_view key;   // "integrated", "truePeak", "range", "shortTermMax", "momentaryMax"
    std::string_view name;  // "integrated", "true peak", "loudness range", "max short-term", "max momentary"
    std::string_view unit;  // of the measured value: "LUFS", "dBTP" or "LU"
    CriterionVerdict verdict;
};

struct DeliveryVerdict {
    std::string_view key;   // the profile's
    std::string_view name;  // the profile's
    std::vector<DeliveryCriterion> criteria;
    [[nodiscard]] bool passed() const noexcept;
};

/// Judges the figures against the profile (judgeDelivery) and names each criterion.
[[nodiscard]] DeliveryVerdict checkDelivery(const StandardsFigures& figures, const DeliveryProfile& profile);

/// The readable lines of a verdict, each indented by two spaces and ending in a line break:
/// "  EBU R128 integrated -23.1 LUFS (-23 ± 0.5 LU): pass" per criterion, then the overall result.
[[nodiscard]] std::string verdictText(const DeliveryVerdict& verdict);

/// The verdict as a JSON object: standard (the profile's key), passed, and the criteria with their limits.
[[nodiscard]] std::string verdictJson(const DeliveryVerdict& verdict);

/// `profiles`: each built-in profile with its criteria, its form and its source, readable.
[[nodiscard]] std::string profilesText();
/// `profiles --json`: one JSON object per profile per line.
[[nodiscard]] std::string profilesJson();

}  // namespace falbrin::cli
