// SPDX-License-Identifier: MIT
#include "DeliveryCheck.hpp"

#include <variant>

#include "Command.hpp"
#include "Json.hpp"
#include "Translate.hpp"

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
        return {"integrated", N_("integrated"), "LUFS"};
    case DeliveryFigure::truePeak:
        return {"truePeak", N_("true peak"), "dBTP"};
    case DeliveryFigure::range:
        return {"range", N_("loudness range"), "LU"};
    case DeliveryFigure::shortTermMax:
        return {"shortTermMax", N_("max short-term"), "LUFS"};
    case DeliveryFigure::momentaryMax:
        return {"momentaryMax", N_("max momentary"), "LUFS"};
    }
    return {};
}

/// "-23 ± 0.5 LU" or "at most -1 dBTP".
std::string bound(const CriterionVerdict& c, std::string_view unit) {
    return c.tolerance ? limitText(c.limit) + " ± " + limitText(*c.tolerance) + " LU"
                       : fill(tr("at most {}"), {limitText(c.limit) + " " + std::string(unit)});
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
        text += fill(tr("an empty figure in {}"), {inQuotes(form)});
        break;
    case Kind::unknownFigure:
        text += fill(tr("unknown figure {} in {}; the figures are I, TP, LRA, S and M"),
                     {inQuotes(error.word), inQuotes(error.item)});
        break;
    case Kind::repeatedFigure:
        text += fill(tr("figure {} given twice in {}"), {inQuotes(error.word), inQuotes(form)});
        break;
    case Kind::wrongRelation:
        text += fill(tr("{} must read {}"), {inQuotes(error.item), error.word == "I" ? std::string("I=TARGET±TOLERANCE")
                                                                                     : error.word + "<=LIMIT"});
        break;
    case Kind::notANumber:
        text += fill(tr("{} in {} is not a number"), {inQuotes(error.word), inQuotes(error.item)});
        break;
    case Kind::negativeTolerance:
        text += fill(tr("the tolerance {} in {} is below zero"), {inQuotes(error.word), inQuotes(error.item)});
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
        throw UsageError("--check: " + fill(tr("unknown profile {}; the profiles are {} (see falbrin-cli profiles), or "
                                               "give limits such as I=-23±1,TP<=-1"),
                                            {inQuotes(text), profileKeys()}));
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
        text += "  " + name + " " + tr(criterion.name.data()) + " " + measured + " (" + bound(c, criterion.unit) +
                "): " + (c.passed ? tr("pass") : tr("fail")) + "\n";
    }
    text += "  " + name + ": " + (verdict.passed() ? tr("pass") : tr("fail")) + "\n";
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
            limits += (limits.empty() ? "" : tr(", ")) + tr(words.name.data()) + " " + bound(c, words.unit);
        }
        text += std::string(p.key) + "  " + std::string(p.name) + "\n  " + limits + "\n  " +
                fill(tr("as limits: {}"), {deliveryCriteriaForm(p.criteria)}) + "\n  " +
                fill(tr("source: {}"), {std::string(p.source)}) + "\n";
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
