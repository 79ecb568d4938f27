// SPDX-License-Identifier: MIT
// `radar --check`'s readable verdict: the figure it prints must never contradict the verdict beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Command.hpp"
#include "DeliveryCheck.hpp"

namespace falbrin::cli {
namespace {

std::string lineOf(const std::string& text, const std::string& criterion) {
    const std::size_t at = text.find(criterion);
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
}

TEST(DeliveryCheck, PrintsAsManyDecimalsAsTheVerdictRestsOn) {
    struct Case {
        float integrated;
        float truePeak;
        const char* integratedLine;
        const char* peakLine;
    };
    const Case cases[] = {
        {-23.1f, -3.0f, "integrated -23.1 LUFS (-23 ± 0.5 LU): pass", "true peak -3.0 dBTP (at most -1 dBTP): pass"},
        // Just outside and just inside the tolerance: one decimal would read -23.5 both times.
        {std::nextafter(-23.5f, -24.0f), -1.0f, "integrated -23.500002 LUFS (-23 ± 0.5 LU): fail",
         "true peak -1.0 dBTP (at most -1 dBTP): pass"},
        {std::nextafter(-23.5f, -23.0f), std::nextafter(-1.0f, 0.0f), "integrated -23.5 LUFS (-23 ± 0.5 LU): pass",
         "true peak -0.9999999 dBTP (at most -1 dBTP): fail"},
        {-22.46f, -1.04f, "integrated -22.46 LUFS (-23 ± 0.5 LU): fail", "true peak -1.0 dBTP (at most -1 dBTP): pass"},
        // A peak just below full scale reads 0.0, not -0.0.
        {-23.0f, -0.04f, "integrated -23.0 LUFS (-23 ± 0.5 LU): pass", "true peak 0.0 dBTP (at most -1 dBTP): fail"},
    };
    for (const Case& c : cases) {
        StandardsFigures figures;
        figures.integrated = c.integrated;
        figures.truePeak = c.truePeak;
        const std::string text = verdictText(checkDelivery(figures, *findDeliveryProfile("r128")));
        EXPECT_EQ(lineOf(text, "integrated"), c.integratedLine) << text;
        EXPECT_EQ(lineOf(text, "true peak"), c.peakLine) << text;
    }
}

TEST(DeliveryCheck, NamesEachCriterionOfAFormInItsOwnLine) {
    StandardsFigures figures;
    figures.integrated = -20.0f;
    figures.range = 16.0f;
    figures.shortTermMax = -18.0f;
    figures.momentaryMax = std::nextafter(-10.0f, 0.0f);
    const std::string text = verdictText(checkDelivery(figures, parseCheck("I=-23+-1,TP<=-1,LRA<=15,S<=-18,M<=-10")));
    EXPECT_EQ(text,
              "  custom integrated -20.0 LUFS (-23 ± 1 LU): fail\n"
              "  custom true peak — (at most -1 dBTP): pass\n"
              "  custom loudness range 16.0 LU (at most 15 LU): fail\n"
              "  custom max short-term -18.0 LUFS (at most -18 LUFS): pass\n"
              "  custom max momentary -9.999999 LUFS (at most -10 LUFS): fail\n"
              "  custom: fail\n");
}

TEST(DeliveryCheck, AMalformedCheckSaysWhatIsWrong) {
    const std::pair<const char*, const char*> cases[] = {
        {"ebu",
         "--check: unknown profile \"ebu\"; the profiles are r128, r128-s1, a85, apple-podcasts (see "
         "falbrin-cli profiles), or give limits such as I=-23±1,TP<=-1"},
        {"X<=3", "--check: unknown figure \"X\" in \"X<=3\"; the figures are I, TP, LRA, S and M"},
        {"I=-23±1,,TP<=-1", "--check: an empty figure in \"I=-23±1,,TP<=-1\""},
        {"TP<=-1,TP<=-2", "--check: figure \"TP\" given twice in \"TP<=-1,TP<=-2\""},
        {"I=-23", "--check: \"I=-23\" must read I=TARGET±TOLERANCE"},
        {"LRA=15", "--check: \"LRA=15\" must read LRA<=LIMIT"},
        {"TP<=loud", "--check: \"loud\" in \"TP<=loud\" is not a number"},
        {"I=-23±-1", "--check: the tolerance \"-1\" in \"I=-23±-1\" is below zero"},
    };
    for (const auto& [form, message] : cases) {
        try {
            (void)parseCheck(form);
            ADD_FAILURE() << form << " was taken";
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()), message) << form;
        }
    }
}

TEST(DeliveryCheck, ProfilesListsEachWithItsLimitsAndSource) {
    const std::string text = profilesText();
    EXPECT_EQ(text.substr(0, text.find("r128-s1")),
              "r128  EBU R128\n"
              "  integrated -23 ± 0.5 LU, true peak at most -1 dBTP\n"
              "  as limits: I=-23±0.5,TP<=-1\n"
              "  source: EBU R 128, Loudness normalisation and permitted maximum level of audio signals\n");
    EXPECT_NE(text.find("r128-s1  EBU R128 s1\n"
                        "  integrated -23 ± 0.5 LU, true peak at most -1 dBTP, max short-term at most -18 LUFS\n"),
              std::string::npos)
        << text;
    const std::string json = profilesJson();
    EXPECT_EQ(json.substr(0, json.find('\n') + 1),
              "{\"key\": \"r128\", \"name\": \"EBU R128\", \"criteria\": {\"integrated\": {\"target\": -23, "
              "\"tolerance\": 0.5}, \"truePeak\": {\"maximum\": -1}}, \"form\": \"I=-23±0.5,TP<=-1\", \"source\": "
              "\"EBU R 128, Loudness normalisation and permitted maximum level of audio signals\"}\n");
    for (const DeliveryProfile& p : deliveryProfiles()) {
        EXPECT_NE(text.find(std::string(p.key) + "  " + std::string(p.name) + "\n"), std::string::npos) << p.key;
        EXPECT_NE(json.find("{\"key\": \"" + std::string(p.key) + "\""), std::string::npos) << p.key;
    }
}

}  // namespace
}  // namespace falbrin::cli
