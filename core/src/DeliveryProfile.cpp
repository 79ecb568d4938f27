// SPDX-License-Identifier: MIT
#include "falbrin/core/DeliveryProfile.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace falbrin {

namespace {

// Each profile holds only the figures its document sets; the documents are named in the README
// and the manual page too.
constexpr std::array profiles{
    DeliveryProfile{"r128",
                    "EBU R128",
                    {IntegratedTarget{-23.0f, 0.5f}, -1.0f, {}, {}, {}},
                    "EBU R 128, Loudness normalisation and permitted maximum level of audio signals"},
    // The supplement allows either a largest short-term loudness of -18 LUFS or a largest
    // momentary one of -15 LUFS; the short-term one is the first it names.
    DeliveryProfile{"r128-s1",
                    "EBU R128 s1",
                    {IntegratedTarget{-23.0f, 0.5f}, -1.0f, {}, -18.0f, {}},
                    "EBU R 128 s1, Loudness parameters for short-form content"},
    DeliveryProfile{"a85",
                    "ATSC A/85",
                    {IntegratedTarget{-24.0f, 2.0f}, -2.0f, {}, {}, {}},
                    "ATSC A/85, Techniques for Establishing and Maintaining Audio Loudness for Digital Television"},
    DeliveryProfile{"apple-podcasts",
                    "Apple Podcasts",
                    {IntegratedTarget{-16.0f, 1.0f}, -1.0f, {}, {}, {}},
                    "Apple Podcasts for Creators, Audio requirements"},
};

struct FigureName {
    std::string_view name;
    DeliveryFigure figure;
};

constexpr std::array figureNames{
    FigureName{"I", DeliveryFigure::integrated},   FigureName{"TP", DeliveryFigure::truePeak},
    FigureName{"LRA", DeliveryFigure::range},      FigureName{"S", DeliveryFigure::shortTermMax},
    FigureName{"M", DeliveryFigure::momentaryMax},
};

constexpr std::string_view plusMinus = "\xC2\xB1";  // ±, in UTF-8

template <typename Criteria>
auto& upperLimit(Criteria& criteria, DeliveryFigure figure) {
    switch (figure) {
    case DeliveryFigure::truePeak:
        return criteria.truePeak;
    case DeliveryFigure::range:
        return criteria.range;
    case DeliveryFigure::shortTermMax:
        return criteria.shortTermMax;
    default:
        return criteria.momentaryMax;
    }
}

/// The whole of `text` as a finite number.
std::optional<float> number(std::string_view text) {
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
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

}  // namespace

std::string limitText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string verdictFigureText(const CriterionVerdict& verdict, float value) {
    for (int decimals = 1; decimals < 9; ++decimals) {
        const std::string written = fixed(value, decimals);
        if (verdict.admits(std::strtof(written.c_str(), nullptr)) == verdict.passed) {
            return written;
        }
    }
    return fixed(value, 9);
}

std::span<const DeliveryProfile> deliveryProfiles() noexcept { return profiles; }

const DeliveryProfile* findDeliveryProfile(std::string_view key) noexcept {
    const auto found = std::find_if(profiles.begin(), profiles.end(), [key](const auto& p) { return p.key == key; });
    return found == profiles.end() ? nullptr : &*found;
}

std::variant<DeliveryCriteria, CriteriaFormError> parseDeliveryCriteria(std::string_view form) {
    using Kind = CriteriaFormError::Kind;
    DeliveryCriteria criteria;
    std::vector<DeliveryFigure> seen;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = form.find(',', start);
        const std::string_view item = form.substr(start, comma == std::string_view::npos ? form.npos : comma - start);
        const auto error = [item](Kind kind, std::string_view word) {
            return CriteriaFormError{kind, std::string(item), std::string(word)};
        };
        if (item.empty()) {
            return error(Kind::empty, {});
        }
        const std::size_t nameEnd =
            std::min(item.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), item.size());
        const std::string_view name = item.substr(0, nameEnd);
        const auto known =
            std::find_if(figureNames.begin(), figureNames.end(), [name](const auto& f) { return f.name == name; });
        if (known == figureNames.end()) {
            return error(Kind::unknownFigure, name);
        }
        if (std::find(seen.begin(), seen.end(), known->figure) != seen.end()) {
            return error(Kind::repeatedFigure, name);
        }
        seen.push_back(known->figure);
        const std::string_view rest = item.substr(nameEnd);
        if (known->figure == DeliveryFigure::integrated) {
            std::size_t sign = rest.find(plusMinus);
            std::size_t signLength = plusMinus.size();
            if (sign == std::string_view::npos) {
                sign = rest.find("+-");
                signLength = 2;
            }
            if (!rest.starts_with("=") || sign == std::string_view::npos) {
                return error(Kind::wrongRelation, name);
            }
            const std::string_view targetText = rest.substr(1, sign - 1);
            const std::string_view toleranceText = rest.substr(sign + signLength);
            const auto target = number(targetText);
            if (!target) {
                return error(Kind::notANumber, targetText);
            }
            const auto tolerance = number(toleranceText);
            if (!tolerance) {
                return error(Kind::notANumber, toleranceText);
            }
            if (*tolerance < 0) {
                return error(Kind::negativeTolerance, toleranceText);
            }
            criteria.integrated = IntegratedTarget{*target, *tolerance};
        } else {
            if (!rest.starts_with("<=")) {
                return error(Kind::wrongRelation, name);
            }
            const auto limit = number(rest.substr(2));
            if (!limit) {
                return error(Kind::notANumber, rest.substr(2));
            }
            upperLimit(criteria, known->figure) = *limit;
        }
        if (comma == std::string_view::npos) {
            return criteria;
        }
        start = comma + 1;
    }
}

std::string deliveryCriteriaForm(const DeliveryCriteria& criteria) {
    std::string form;
    // Appends only: GCC 12 misreads "literal" + string as an overlapping copy (-Wrestrict) in a
    // packager's build.
    const auto add = [&form](std::string_view name, std::string_view relation, const std::string& limit) {
        if (!form.empty()) {
            form += ',';
        }
        form.append(name).append(relation).append(limit);
    };
    if (criteria.integrated) {
        add("I", "=",
            limitText(criteria.integrated->target) + std::string(plusMinus) +
                limitText(criteria.integrated->tolerance));
    }
    for (const FigureName& f : figureNames) {
        if (f.figure != DeliveryFigure::integrated) {
            if (const auto limit = upperLimit(criteria, f.figure)) {
                add(f.name, "<=", limitText(*limit));
            }
        }
    }
    return form;
}

bool CriterionVerdict::admits(float value) const noexcept {
    return tolerance ? std::fabs(value - limit) <= *tolerance : value <= limit;
}

std::vector<CriterionVerdict> judgeDelivery(const StandardsFigures& figures, const DeliveryCriteria& criteria) {
    std::vector<CriterionVerdict> verdicts;
    if (criteria.integrated) {
        CriterionVerdict v{DeliveryFigure::integrated, figures.integrated, criteria.integrated->target,
                           criteria.integrated->tolerance, false};
        v.passed = figures.integrated && v.admits(*figures.integrated);
        verdicts.push_back(v);
    }
    const std::array<std::pair<std::optional<float>, std::optional<float>>, 4> upper{{
        {figures.truePeak, criteria.truePeak},
        {figures.range, criteria.range},
        {figures.shortTermMax, criteria.shortTermMax},
        {figures.momentaryMax, criteria.momentaryMax},
    }};
    const std::array order{DeliveryFigure::truePeak, DeliveryFigure::range, DeliveryFigure::shortTermMax,
                           DeliveryFigure::momentaryMax};
    for (std::size_t i = 0; i < upper.size(); ++i) {
        const auto& [measured, limit] = upper[i];
        if (limit) {
            CriterionVerdict v{order[i], measured, *limit, std::nullopt, false};
            v.passed = !measured || v.admits(*measured);
            verdicts.push_back(v);
        }
    }
    return verdicts;
}

bool deliveryPassed(const std::vector<CriterionVerdict>& verdicts) noexcept {
    return std::all_of(verdicts.begin(), verdicts.end(), [](const CriterionVerdict& v) { return v.passed; });
}

}  // namespace falbrin
