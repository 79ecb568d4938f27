// SPDX-License-Identifier: MIT
#pragma once

// `radar --check`: a file's standards figures against the loudness limits of a delivery standard.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "falbrin/core/FileRadar.hpp"

namespace falbrin::cli {

/// The delivery standards `--check` knows: EBU R128 (integrated −23 ± 0.5 LU, true peak at most
/// −1 dBTP) and ATSC A/85 (integrated −24 ± 2 LU, true peak at most −2 dBTP).
enum class DeliveryStandard { r128, a85 };

/// "r128" or "a85"; anything else is a UsageError.
[[nodiscard]] DeliveryStandard parseDeliveryStandard(std::string_view text);

/// One limit of a standard and how the file met it.
struct DeliveryCriterion {
    std::string key;                 // "integrated" or "truePeak"
    std::string name;                // "integrated", "true peak"
    std::string unit;                // of the measured value: "LUFS" or "dBTP"
    std::optional<float> measured;   // absent when the file has no such figure
    float target = 0;                // the integrated target, or the peak limit
    std::optional<float> tolerance;  // ± LU around the target; none for an upper limit
    bool passed = false;
};

struct DeliveryVerdict {
    DeliveryStandard standard = DeliveryStandard::r128;
    std::vector<DeliveryCriterion> criteria;
    [[nodiscard]] bool passed() const noexcept;
};

/// Checks the figures. An integrated loudness that was never measured (no gated block) fails; a
/// true peak that was never measured (digital silence) passes, as no sample rises at all.
[[nodiscard]] DeliveryVerdict checkDelivery(const StandardsFigures& figures, DeliveryStandard standard);

/// "EBU R128" or "ATSC A/85".
[[nodiscard]] std::string_view standardName(DeliveryStandard standard) noexcept;
/// "r128" or "a85", as on the command line.
[[nodiscard]] std::string_view standardKey(DeliveryStandard standard) noexcept;

/// The readable lines of a verdict, each indented by two spaces and ending in a line break:
/// "  EBU R128 integrated -23.1 LUFS (-23 ± 0.5 LU): pass" per criterion, then the overall result.
[[nodiscard]] std::string verdictText(const DeliveryVerdict& verdict);

/// The verdict as a JSON object: standard, passed, and the criteria with their limits.
[[nodiscard]] std::string verdictJson(const DeliveryVerdict& verdict);

}  // namespace falbrin::cli
