// SPDX-License-Identifier: MIT
#include "DeliveryCheck.hpp"

#include <variant>

#include "Command.hpp"
#include "Json.hpp"

namespace falbrin::cli {

namespace {

struct FigureWords {
    std::string_view key;
    std::string_view name;
    std::string_view unit;
};

FigureWords wordsOf(DeliveryFigure figure) noexcept {
    switch (figure) {
    case DeliveryFigure::integrated:
        return {"integrated", "integrated", "LUFS"};
    case DeliveryFigure::truePeak:
        return {"truePeak", "true peak", "dBTP"};
    case DeliveryFigure::range:
        return {"range", "loudness range", "LU"};
    case DeliveryFigure::shortTermMax:
        return {"shortTermMax", "max short-term", "LUFS"};
    case DeliveryFigure::momentaryMax:
        return {"momentaryMax", "max momentary", "LUFS"};
    }
    return {};
}

/// "-23 ± 0.5 LU" or "at most -1 dBTP".
std::string bound(const CriterionVerdict& c, std::string_view unit) {
    return c.tolerance ? limitText(c.limit) + " ± " + limitText(*c.tolerance) + " LU"
                       : "at most " + limitText(c.limit) + " " + std::string(unit);
}

/// The limits of a profile as criteria that measured nothing, to describe them.
std::vector<CriterionVerdict> limitsOf(const DeliveryCriteria& criteria) {
    return judgeDelivery(StandardsFigures{}, criteria);
}

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

constexpr DeliveryProfile customProfile{customProfileKey, customProfileKey, {}, {}};

std::string profileKeys() {
    std::string keys;
    for (const DeliveryProfile& p : deliveryProfiles()) {
        keys += (keys.empty() ? "" : ", ") + std::string(p.key);
    }
    return keys;
}

[[noreturn]] void refuseForm(std::string_view form, const CriteriaFormError& error) {
    using Kind = CriteriaFormError::Kind;
    std::string text = "--check: ";
    switch (error.kind) {
    case Kind::empty:
        text += "an empty figure in " + inQuotes(form);
        break;
    case Kind::unknownFigure:
        text += "unknown figure " + inQuotes(error.word) + " in " + inQuotes(error.item) +
                "; the figures are I, TP, LRA, S and M";
        break;
    case Kind::repeatedFigure:
        text += "figure " + inQuotes(error.word) + " given twice in " + inQuotes(form);
        break;
    case Kind::wrongRelation:
        text += inQuotes(error.item) + " must read " +
                (error.word == "I" ? std::string("I=TARGET±TOLERANCE") : error.word + "<=LIMIT");
        break;
    case Kind::notANumber:
        text += inQuotes(error.word) + " in " + inQuotes(error.item) + " is not a number";
        break;
    case Kind::negativeTolerance:
        text += "the tolerance " + inQuotes(error.word) + " in " + inQuotes(error.item) + " is below zero";
        break;
    }
    throw UsageError(text);
}

}  // namespace

DeliveryProfile parseCheck(std::string_view text) {
    if (const DeliveryProfile* profile = findDeliveryProfile(text)) {
        return *profile;
    }
    // A profile's key is a plain word; a form always relates a figure to a number.
    if (text.find_first_of("=<>,") == std::string_view::npos) {
        throw UsageError("--check: unknown profile " + inQuotes(text) + "; the profiles are " + profileKeys() +
                         " (see falbrin-cli profiles), or give limits such as I=-23±1,TP<=-1");
    }
    auto parsed = parseDeliveryCriteria(text);
    if (const auto* error = std::get_if<CriteriaFormError>(&parsed)) {
        refuseForm(text, *error);
    }
    DeliveryProfile profile = customProfile;
    profile.criteria = std::get<DeliveryCriteria>(parsed);
    return profile;
}

bool DeliveryVerdict::passed() const noexcept {
    for (const DeliveryCriterion& c : criteria) {
        if (!c.verdict.passed) {
            return false;
        }
    }
    return true;
}

DeliveryVerdict checkDelivery(const StandardsFigures& figures, const DeliveryProfile& profile) {
    DeliveryVerdict verdict{profile.key, profile.name, {}};
    for (const CriterionVerdict& c : judgeDelivery(figures, profile.criteria)) {
        const FigureWords words = wordsOf(c.figure);
        verdict.criteria.push_back({words.key, words.name, words.unit, c});
    }
    return verdict;
}

std::string verdictText(const DeliveryVerdict& verdict) {
    const std::string name(verdict.name);
    std::string text;
    for (const DeliveryCriterion& criterion : verdict.criteria) {
        const CriterionVerdict& c = criterion.verdict;
        const std::string measured =
            c.measured ? verdictFigureText(c, *c.measured) + " " + std::string(criterion.unit) : "—";
        text += "  " + name + " " + std::string(criterion.name) + " " + measured + " (" + bound(c, criterion.unit) +
                "): " + (c.passed ? "pass" : "fail") + "\n";
    }
    text += "  " + name + ": " + (verdict.passed() ? "pass" : "fail") + "\n";
    return text;
}

std::string verdictJson(const DeliveryVerdict& verdict) {
    std::vector<std::string> criteria;
    for (const DeliveryCriterion& criterion : verdict.criteria) {
        const CriterionVerdict& c = criterion.verdict;
        JsonObject object;
        object.add("criterion", criterion.key).addRaw("measured", jsonFloat(c.measured));
        if (c.tolerance) {
            object.add("target", static_cast<double>(c.limit)).add("tolerance", static_cast<double>(*c.tolerance));
        } else {
            object.add("maximum", static_cast<double>(c.limit));
        }
        criteria.push_back(object.add("passed", c.passed).str());
    }
    return JsonObject()
        .add("standard", verdict.key)
        .add("passed", verdict.passed())
        .addRaw("criteria", jsonArray(criteria))
        .str();
}

std::string profilesText() {
    std::string text;
    for (const DeliveryProfile& p : deliveryProfiles()) {
        std::string limits;
        for (const CriterionVerdict& c : limitsOf(p.criteria)) {
            const FigureWords words = wordsOf(c.figure);
            limits += (limits.empty() ? "" : ", ") + std::string(words.name) + " " + bound(c, words.unit);
        }
        text += std::string(p.key) + "  " + std::string(p.name) + "\n  " + limits +
                "\n  as limits: " + deliveryCriteriaForm(p.criteria) + "\n  source: " + std::string(p.source) + "\n";
    }
    return text;
}

std::string profilesJson() {
    std::string lines;
    for (const DeliveryProfile& p : deliveryProfiles()) {
        JsonObject criteria;
        for (const CriterionVerdict& c : limitsOf(p.criteria)) {
            JsonObject limitObject;
            if (c.tolerance) {
                limitObject.add("target", static_cast<double>(c.limit))
                    .add("tolerance", static_cast<double>(*c.tolerance));
            } else {
                limitObject.add("maximum", static_cast<double>(c.limit));
            }
            criteria.addRaw(wordsOf(c.figure).key, limitObject.str());
        }
        lines += JsonObject()
                     .add("key", p.key)
                     .add("name", p.name)
                     .addRaw("criteria", criteria.str())
                     .add("form", deliveryCriteriaForm(p.criteria))
                     .add("source", p.source)
                     .str() +
                 "\n";
    }
    return lines;
}

}  // namespace falbrin::cli
