// SPDX-License-Identifier: MIT
#include "DeliveryCheck.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Command.hpp"
#include "Json.hpp"

namespace falbrin::cli {

namespace {

struct Limits {
    float integrated;
    float tolerance;  // LU either side of `integrated`
    float truePeak;   // dBTP, at most
};

constexpr Limits limitsOf(DeliveryStandard standard) noexcept {
    return standard == DeliveryStandard::r128 ? Limits{-23.0f, 0.5f, -1.0f} : Limits{-24.0f, 2.0f, -2.0f};
}

/// Whether `value` meets the criterion's limit.
bool meets(const DeliveryCriterion& c, float value) noexcept {
    return c.tolerance ? std::fabs(value - c.target) <= *c.tolerance : value <= c.target;
}

/// `value` with `decimals` decimals, "-0.0" written as "0.0".
std::string fixed(float value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
    std::string written = text;
    if (written.front() == '-' && written.find_first_not_of("-0.") == std::string::npos) {
        written.erase(0, 1);
    }
    return written;
}

/// The measured value as the verdict rests on it: one decimal, as the summary prints loudness
/// ("-23.1"), or as many more as it takes for the printed value to meet the limit exactly when the
/// measured one does, so that "-23.5 LUFS … fail" is written "-23.500002 LUFS … fail".
std::string verdictFigure(const DeliveryCriterion& c, float value) {
    for (int decimals = 1; decimals < 9; ++decimals) {
        const std::string written = fixed(value, decimals);
        if (meets(c, std::strtof(written.c_str(), nullptr)) == c.passed) {
            return written;
        }
    }
    return fixed(value, 9);
}

/// A limit as written in the standard: "-23", "0.5".
std::string limit(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

}  // namespace

DeliveryStandard parseDeliveryStandard(std::string_view text) {
    if (text == "r128") {
        return DeliveryStandard::r128;
    }
    if (text == "a85") {
        return DeliveryStandard::a85;
    }
    throw UsageError("--check must be r128 or a85");
}

bool DeliveryVerdict::passed() const noexcept {
    for (const DeliveryCriterion& c : criteria) {
        if (!c.passed) {
            return false;
        }
    }
    return true;
}

DeliveryVerdict checkDelivery(const StandardsFigures& figures, DeliveryStandard standard) {
    const Limits limits = limitsOf(standard);
    DeliveryVerdict verdict{standard, {}};
    DeliveryCriterion integrated{"integrated",      "integrated",     "LUFS", figures.integrated,
                                 limits.integrated, limits.tolerance, false};
    integrated.passed = figures.integrated && meets(integrated, *figures.integrated);
    DeliveryCriterion peak{"truePeak", "true peak", "dBTP", figures.truePeak, limits.truePeak, std::nullopt, false};
    peak.passed = !figures.truePeak || meets(peak, *figures.truePeak);
    verdict.criteria = {integrated, peak};
    return verdict;
}

std::string_view standardName(DeliveryStandard standard) noexcept {
    return standard == DeliveryStandard::r128 ? "EBU R128" : "ATSC A/85";
}

std::string_view standardKey(DeliveryStandard standard) noexcept {
    return standard == DeliveryStandard::r128 ? "r128" : "a85";
}

std::string verdictText(const DeliveryVerdict& verdict) {
    const std::string name(standardName(verdict.standard));
    std::string text;
    for (const DeliveryCriterion& c : verdict.criteria) {
        const std::string measured = c.measured ? verdictFigure(c, *c.measured) + " " + c.unit : "—";
        const std::string bound = c.tolerance ? limit(c.target) + " ± " + limit(*c.tolerance) + " LU"
                                              : "at most " + limit(c.target) + " " + c.unit;
        text +=
            "  " + name + " " + c.name + " " + measured + " (" + bound + "): " + (c.passed ? "pass" : "fail") + "\n";
    }
    text += "  " + name + ": " + (verdict.passed() ? "pass" : "fail") + "\n";
    return text;
}

std::string verdictJson(const DeliveryVerdict& verdict) {
    std::vector<std::string> criteria;
    for (const DeliveryCriterion& c : verdict.criteria) {
        JsonObject object;
        object.add("criterion", c.key).addRaw("measured", jsonFloat(c.measured));
        if (c.tolerance) {
            object.add("target", static_cast<double>(c.target)).add("tolerance", static_cast<double>(*c.tolerance));
        } else {
            object.add("maximum", static_cast<double>(c.target));
        }
        criteria.push_back(object.add("passed", c.passed).str());
    }
    return JsonObject()
        .add("standard", standardKey(verdict.standard))
        .add("passed", verdict.passed())
        .addRaw("criteria", jsonArray(criteria))
        .str();
}

}  // namespace falbrin::cli
