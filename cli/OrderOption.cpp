// SPDX-License-Identifier: MIT
#include "OrderOption.hpp"

#include <CLI/CLI.hpp>
#include <vector>

#include "Arguments.hpp"
#include "Command.hpp"
#include "Json.hpp"

namespace falbrin::cli {

namespace {

std::vector<OrderPreset> fixedPresets() {
    std::vector<OrderPreset> presets;
    for (const OrderPreset preset : OrderPreset::allCases()) {
        if (preset.fixedOrder()) {
            presets.push_back(preset);
        }
    }
    return presets;
}

// The raw values as a list for the usage errors ("a, b or c") or as a choice for the synopsis ("a|b|c").
std::string joined(const std::vector<OrderPreset>& presets, bool asChoice) {
    std::string names;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        if (i > 0) {
            names += asChoice ? "|" : i + 1 == presets.size() ? " or " : ", ";
        }
        names += presets[i].rawValue();
    }
    return names;
}

std::vector<OrderPreset> allPresets() {
    const auto all = OrderPreset::allCases();
    return {all.begin(), all.end()};
}

}  // namespace

std::string_view orderSourceName(OrderSource source) noexcept {
    switch (source) {
    case OrderSource::detected:
        return "detected";
    case OrderSource::fallback:
        return "fallback";
    case OrderSource::fixed:
        return "fixed";
    }
    return "detected";
}

ResolvedOrder OrderOptions::resolve(const AudioDescriptor& descriptor) const {
    if (auto order = preset.fixedOrder()) {
        return {std::move(*order), OrderSource::fixed};
    }
    if (descriptor.detectedOrder) {
        return {*descriptor.detectedOrder, OrderSource::detected};
    }
    if (fallback) {
        return {fallback->fixedOrder().value_or(ChannelOrder{}), OrderSource::fallback};
    }
    return {};
}

void addOrderOptions(CLI::App& app, OrderOptions& options) {
    const std::string detected(OrderPreset(OrderPreset::automatic).rawValue());
    CLI::Option* order =
        addValueOption(app, "--order", orderChoices(),
                       "the order of the six channels: detected from the file (" + detected + ", the default) or fixed",
                       [&options](const std::string& value) { options.preset = parseOrder(value); });
    CLI::Option* fallback =
        addValueOption(app, "--fallback-order", fallbackChoices(),
                       "the order for files whose markings give none or disagree; others keep their detected order",
                       [&options](const std::string& value) { options.fallback = parseFallbackOrder(value); });
    order->excludes(fallback);
}

OrderPreset parseOrder(std::string_view text) {
    if (const auto preset = OrderPreset::fromRawValue(text)) {
        return *preset;
    }
    throw UsageError("--order must be " + joined(allPresets(), false));
}

OrderPreset parseFallbackOrder(std::string_view text) {
    const auto preset = OrderPreset::fromRawValue(text);
    if (!preset || !preset->fixedOrder()) {
        throw UsageError("--fallback-order must be " + joined(fixedPresets(), false));
    }
    return *preset;
}

std::string orderChoices() { return joined(allPresets(), true); }

std::string fallbackChoices() { return joined(fixedPresets(), true); }

std::string orderSynopsis() { return "[--order " + orderChoices() + " | --fallback-order " + fallbackChoices() + "]"; }

std::string orderJson(const ChannelOrder& order) {
    std::vector<std::string> raw;
    for (const Channel channel : order) {
        raw.push_back(jsonString(channel.rawValue()));
    }
    return jsonArray(raw);
}

}  // namespace falbrin::cli
