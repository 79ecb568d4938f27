// SPDX-License-Identifier: MIT
#pragma once

// The loudness limits a master is delivered to: the built-in profiles of public delivery documents,
// a form of one's own ("I=-23±1,TP<=-1"), and the verdict of a file's standards figures against
// them. Read by the command line's --check and by the window; holds no texts of its own beyond the
// profiles' names and sources, which are proper names.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "falbrin/core/FileRadar.hpp"

namespace falbrin {

/// The figures a delivery can limit, in the order a verdict lists them.
enum class DeliveryFigure { integrated, truePeak, range, shortTermMax, momentaryMax };

/// An integrated loudness to meet: `target` LUFS, give or take `tolerance` LU.
struct IntegratedTarget {
    float target = 0;
    float tolerance = 0;
};

/// What a delivery asks; an absent figure is not judged. The upper limits are at most: true peak
/// in dBTP, loudness range in LU, the largest short-term and momentary loudness in LUFS.
struct DeliveryCriteria {
    std::optional<IntegratedTarget> integrated;
    std::optional<float> truePeak;
    std::optional<float> range;
    std::optional<float> shortTermMax;
    std::optional<float> momentaryMax;
};

struct DeliveryProfile {
    std::string_view key;   // as on the command line: "r128"
    std::string_view name;  // "EBU R128"
    DeliveryCriteria criteria;
    std::string_view source;  // the public document the figures come from; empty for a form of one's own
};

/// Every built-in profile, r128 first.
[[nodiscard]] std::span<const DeliveryProfile> deliveryProfiles() noexcept;
/// The built-in profile of `key`, or null.
[[nodiscard]] const DeliveryProfile* findDeliveryProfile(std::string_view key) noexcept;

/// The key and name a form of one's own goes by.
inline constexpr std::string_view customProfileKey = "custom";

/// Why a form does not read. `item` is the comma-separated part at fault, `word` the piece of it.
struct CriteriaFormError {
    enum class Kind {
        empty,             // no figure at all, or an empty part between commas
        unknownFigure,     // word: the figure's name
        repeatedFigure,    // word: the figure's name
        wrongRelation,     // I takes "=TARGET±TOLERANCE", the others "<=VALUE"
        notANumber,        // word: what stands where a number should
        negativeTolerance  // word: the tolerance
    };
    Kind kind = Kind::empty;
    std::string item;
    std::string word;
};

/// Reads "I=-23±1,TP<=-1,LRA<=15,S<=-18,M<=-10" (any of the five, each once, in any order; "+-"
/// stands for "±"). Nothing else is allowed, not even spaces.
[[nodiscard]] std::variant<DeliveryCriteria, CriteriaFormError> parseDeliveryCriteria(std::string_view form);

/// The form that reads back as `criteria`: "I=-23±0.5,TP<=-1".
[[nodiscard]] std::string deliveryCriteriaForm(const DeliveryCriteria& criteria);

/// One limit of a delivery and how a file met it.
struct CriterionVerdict {
    DeliveryFigure figure = DeliveryFigure::integrated;
    std::optional<float> measured;   // absent when the file has no such figure
    float limit = 0;                 // the integrated target, or the upper limit
    std::optional<float> tolerance;  // ± LU around the target; none for an upper limit
    bool passed = false;

    /// Whether `value` meets this limit.
    [[nodiscard]] bool admits(float value) const noexcept;
};

/// Judges each criterion the delivery sets, in DeliveryFigure order. An integrated loudness that
/// was never measured (no gated block) fails; an upper limit on a figure that was never measured
/// (digital silence, a file too short for it) passes, as nothing rose above it.
[[nodiscard]] std::vector<CriterionVerdict> judgeDelivery(const StandardsFigures& figures,
                                                          const DeliveryCriteria& criteria);

/// True when every criterion passed.
[[nodiscard]] bool deliveryPassed(const std::vector<CriterionVerdict>& verdicts) noexcept;

/// `value` as a verdict on it is printed: one decimal ("-23.1"), or as many more as it takes for the
/// printed value to meet the limit exactly when the measured one does, so that a printed figure
/// never contradicts its verdict ("-23.500002" for a fail just beyond -23 ± 0.5). "-0.0" is "0.0".
[[nodiscard]] std::string verdictFigureText(const CriterionVerdict& verdict, float value);

/// A limit or tolerance as a document writes it: "-23", "0.5".
[[nodiscard]] std::string limitText(float value);

}  // namespace falbrin
