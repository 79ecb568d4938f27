// SPDX-License-Identifier: MIT
// `radar --check`'s readable verdict: the figure it prints must never contradict the verdict beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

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
        const std::string text = verdictText(checkDelivery(figures, DeliveryStandard::r128));
        EXPECT_EQ(lineOf(text, "integrated"), c.integratedLine) << text;
        EXPECT_EQ(lineOf(text, "true peak"), c.peakLine) << text;
    }
}

}  // namespace
}  // namespace falbrin::cli
