// SPDX-License-Identifier: MIT
// The delivery profiles' figures, their verdicts at and around each limit, and the form of limits
// of one's own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

#include "falbrin/core/DeliveryProfile.hpp"

namespace falbrin {
namespace {

TEST(DeliveryProfile, EachBuiltInProfileHoldsTheFiguresOfItsDocument) {
    struct Case {
        const char* key;
        const char* name;
        const char* form;
    };
    const Case cases[] = {
        {"r128", "EBU R128", "I=-23±0.5,TP<=-1"},
        {"r128-s1", "EBU R128 s1", "I=-23±0.5,TP<=-1,S<=-18"},
        {"a85", "ATSC A/85", "I=-24±2,TP<=-2"},
        {"apple-podcasts", "Apple Podcasts", "I=-16±1,TP<=-1"},
    };
    ASSERT_EQ(deliveryProfiles().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const DeliveryProfile& p = deliveryProfiles()[i];
        EXPECT_EQ(p.key, cases[i].key);
        EXPECT_EQ(p.name, cases[i].name);
        EXPECT_EQ(deliveryCriteriaForm(p.criteria), cases[i].form) << p.key;
        EXPECT_FALSE(p.source.empty()) << p.key;
        EXPECT_EQ(findDeliveryProfile(p.key), &p);
    }
    EXPECT_EQ(findDeliveryProfile("R128"), nullptr);
    EXPECT_EQ(findDeliveryProfile(customProfileKey), nullptr);
}

/// Figures that meet every limit of `criteria` by a wide margin.
StandardsFigures wellInside(const DeliveryCriteria& criteria) {
    StandardsFigures figures;
    figures.integrated = criteria.integrated ? criteria.integrated->target : -23.0f;
    figures.truePeak = -30.0f;
    figures.range = 1.0f;
    figures.shortTermMax = -40.0f;
    figures.momentaryMax = -40.0f;
    return figures;
}

std::optional<float>& figureOf(StandardsFigures& figures, DeliveryFigure figure) {
    switch (figure) {
    case DeliveryFigure::integrated:
        return figures.integrated;
    case DeliveryFigure::truePeak:
        return figures.truePeak;
    case DeliveryFigure::range:
        return figures.range;
    case DeliveryFigure::shortTermMax:
        return figures.shortTermMax;
    default:
        return figures.momentaryMax;
    }
}

TEST(DeliveryProfile, EveryLimitHoldsOnItselfAndFailsJustBeyond) {
    for (const DeliveryProfile& profile : deliveryProfiles()) {
        for (const CriterionVerdict& limit : judgeDelivery(StandardsFigures{}, profile.criteria)) {
            // An upper limit has one edge; the integrated target one either side.
            std::vector<std::pair<float, float>> edges;  // the edge and the way out of it
            if (limit.tolerance) {
                edges = {{limit.limit - *limit.tolerance, -100.0f}, {limit.limit + *limit.tolerance, 100.0f}};
            } else {
                edges = {{limit.limit, 100.0f}};
            }
            for (const auto& [edge, outwards] : edges) {
                const struct {
                    float value;
                    bool passes;
                } cases[] = {
                    {std::nextafter(edge, -outwards), true}, {edge, true}, {std::nextafter(edge, outwards), false}};
                for (const auto& c : cases) {
                    StandardsFigures figures = wellInside(profile.criteria);
                    figureOf(figures, limit.figure) = c.value;
                    const auto verdicts = judgeDelivery(figures, profile.criteria);
                    EXPECT_EQ(deliveryPassed(verdicts), c.passes)
                        << profile.key << " figure " << static_cast<int>(limit.figure) << " at " << c.value;
                }
            }
        }
    }
}

TEST(DeliveryProfile, AnUnmeasuredLoudnessFailsAndAnUnmeasuredUpperFigurePasses) {
    const auto criteria = std::get<DeliveryCriteria>(parseDeliveryCriteria("I=-23±1,TP<=-1,LRA<=15,S<=-18,M<=-10"));
    const auto verdicts = judgeDelivery(StandardsFigures{}, criteria);
    ASSERT_EQ(verdicts.size(), 5u);
    const DeliveryFigure order[] = {DeliveryFigure::integrated, DeliveryFigure::truePeak, DeliveryFigure::range,
                                    DeliveryFigure::shortTermMax, DeliveryFigure::momentaryMax};
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        EXPECT_EQ(verdicts[i].figure, order[i]);
        EXPECT_EQ(verdicts[i].passed, i != 0) << i;
    }
}

TEST(DeliveryProfile, APrintedFigureNeverContradictsItsVerdict) {
    struct Case {
        const char* criteria;
        float measured;
        const char* printed;
    };
    const Case cases[] = {
        {"I=-23±0.5", -23.04f, "-23.0"},                              // one decimal is enough
        {"I=-23±0.5", std::nextafter(-23.5f, -24.0f), "-23.500002"},  // just beyond: as many as it takes
        {"I=-23±0.5", -23.5f, "-23.5"},                               // on the limit, which admits it
        {"TP<=-1", -0.96f, "-0.96"},                                  // "-1.0" would read as a pass
        {"TP<=-1", -0.04f, "0.0"},                                    // never "-0.0"
    };
    for (const Case& c : cases) {
        StandardsFigures figures;
        figures.integrated = figures.truePeak = c.measured;
        const auto verdicts = judgeDelivery(figures, std::get<DeliveryCriteria>(parseDeliveryCriteria(c.criteria)));
        ASSERT_EQ(verdicts.size(), 1u);
        EXPECT_EQ(verdictFigureText(verdicts[0], c.measured), c.printed) << c.criteria << " " << c.measured;
    }
    EXPECT_EQ(limitText(-23.0f), "-23");
    EXPECT_EQ(limitText(0.5f), "0.5");
}

TEST(DeliveryCriteriaForm, ReadsEachFigureOnceInAnyOrder) {
    const std::pair<const char*, const char*> cases[] = {
        {"I=-23±1,TP<=-1,LRA<=15,S<=-18,M<=-10", "I=-23±1,TP<=-1,LRA<=15,S<=-18,M<=-10"},
        {"M<=-10,I=-23+-1", "I=-23±1,M<=-10"},
        {"TP<=-1.5", "TP<=-1.5"},
        {"I=-16.5±0", "I=-16.5±0"},
        {"LRA<=20", "LRA<=20"},
    };
    for (const auto& [form, readBack] : cases) {
        const auto parsed = parseDeliveryCriteria(form);
        ASSERT_TRUE(std::holds_alternative<DeliveryCriteria>(parsed)) << form;
        EXPECT_EQ(deliveryCriteriaForm(std::get<DeliveryCriteria>(parsed)), readBack) << form;
    }
}

TEST(DeliveryCriteriaForm, NamesThePartAtFault) {
    using Kind = CriteriaFormError::Kind;
    const struct {
        const char* form;
        Kind kind;
        const char* item;
        const char* word;
    } cases[] = {
        {"", Kind::empty, "", ""},
        {"I=-23±1,", Kind::empty, "", ""},
        {"X<=3", Kind::unknownFigure, "X<=3", "X"},
        {"tp<=-1", Kind::unknownFigure, "tp<=-1", "tp"},
        {"<=-1", Kind::unknownFigure, "<=-1", ""},
        {"TP<=-1,TP<=-2", Kind::repeatedFigure, "TP<=-2", "TP"},
        {"I=-23", Kind::wrongRelation, "I=-23", "I"},
        {"I<=-23±1", Kind::wrongRelation, "I<=-23±1", "I"},
        {"TP=-1", Kind::wrongRelation, "TP=-1", "TP"},
        {"S>=-18", Kind::wrongRelation, "S>=-18", "S"},
        {"TP<=", Kind::notANumber, "TP<=", ""},
        {"TP<=-1dB", Kind::notANumber, "TP<=-1dB", "-1dB"},
        {"TP<= -1", Kind::notANumber, "TP<= -1", " -1"},
        {"M<=nan", Kind::notANumber, "M<=nan", "nan"},
        {"I=abc±1", Kind::notANumber, "I=abc±1", "abc"},
        {"I=-23±", Kind::notANumber, "I=-23±", ""},
        {"I=-23±-1", Kind::negativeTolerance, "I=-23±-1", "-1"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseDeliveryCriteria(c.form);
        ASSERT_TRUE(std::holds_alternative<CriteriaFormError>(parsed)) << c.form;
        const auto& error = std::get<CriteriaFormError>(parsed);
        EXPECT_EQ(error.kind, c.kind) << c.form;
        EXPECT_EQ(error.item, c.item) << c.form;
        EXPECT_EQ(error.word, c.word) << c.form;
    }
}

}  // namespace
}  // namespace falbrin
