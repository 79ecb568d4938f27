// SPDX-License-Identifier: MIT
#include "OrderOption.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Arguments.hpp"
#include "Command.hpp"
#include "Json.hpp"
#include "Translate.hpp"
#include "falbrin/core/Messages.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin::cli {

namespace {

// The fixed presets any layout offers: the values the options take whatever the files turn out to be.
std::vector<OrderPreset> fixedPresets() {
    constexpr auto layouts = Layout::allCases();
    std::vector<OrderPreset> presets;
    for (const OrderPreset preset : OrderPreset::allCases()) {
        if (std::ranges::any_of(layouts, [preset](Layout layout) { return layout.presetOrder(preset).has_value(); })) {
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
            names += asChoice ? "|" : i + 1 == presets.size() ? tr(" or ") : ", ";
        }
        names += presets[i].rawValue();
    }
    return names;
}

std::vector<OrderPreset> allPresets() {
    const auto all = OrderPreset::allCases();
    return {all.begin(), all.end()};
}

// The preset's order in the file's layout. A preset the layout lacks fails this file alone: the same
// option is right for the other files of a batch.
ChannelOrder presetOrderIn(Layout layout, OrderPreset preset) {
    if (auto order = layout.presetOrder(preset)) {
        return std::move(*order);
    }
    std::string available;
    for (const OrderPreset offered : layout.fixedPresets()) {
        available += (available.empty() ? "" : ", ") + std::string(offered.rawValue());
    }
    throw SplitError::message(Message::presetNotInLayout, {layoutName(layout), preset.rawValue(), available});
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
    const Layout layout = descriptor.layout;
    if (preset != OrderPreset::automatic) {
        return {presetOrderIn(layout, preset), OrderSource::fixed};
    }
    if (descriptor.detectedOrder) {
        return {*descriptor.detectedOrder, OrderSource::detected};
    }
    // Markings that disagree leave a layout of one order with that order: there is nothing for a
    // fallback to choose, so a fallback preset it lacks is no error for it.
    if (!layout.offersOrderChoice()) {
        return {layout.orderFor(preset, std::nullopt).value_or(ChannelOrder{}), OrderSource::fallback};
    }
    if (fallback) {
        return {presetOrderIn(layout, *fallback), OrderSource::fallback};
    }
    return {};
}

void addOrderOptions(CLI::App& app, OrderOptions& options) {
    const std::string detected(OrderPreset(OrderPreset::automatic).rawValue());
    CLI::Option* order = addValueOption(
        app, "--order", orderChoices(),
        fill(tr("the order of the file's channels: detected from the file ({}, the default) or fixed"), {detected}),
        [&options](const std::string& value) { options.preset = parseOrder(value); });
    CLI::Option* fallback =
        addValueOption(app, "--fallback-order", fallbackChoices(),
                       tr("the order for files whose markings give none or disagree; others keep their detected order"),
                       [&options](const std::string& value) { options.fallback = parseFallbackOrder(value); });
    order->excludes(fallback);
}

OrderPreset parseOrder(std::string_view text) {
    if (const auto preset = OrderPreset::fromRawValue(text)) {
        return *preset;
    }
    throw UsageError(fill(tr("--order must be {}"), {joined(allPresets(), false)}));
}

OrderPreset parseFallbackOrder(std::string_view text) {
    const auto preset = OrderPreset::fromRawValue(text);
    if (!preset || *preset == OrderPreset::automatic) {
        throw UsageError(fill(tr("--fallback-order must be {}"), {joined(fixedPresets(), false)}));
    }
    return *preset;
}

std::string orderChoices() { return joined(allPresets(), true); }

std::string fallbackChoices() { return joined(fixedPresets(), true); }

std::string orderSynopsis() { return "[--order " + orderChoices() + " | --fallback-order " + fallbackChoices() + "]"; }

std::string layoutText(Layout layout) {
    const int channels = layout.channelCount();
    return fill(channels == 1 ? tr("{}, {} channel") : tr("{}, {} channels"),
                {layout.rawValue(), std::to_string(channels)});
}

std::string orderSourceText(OrderSource source) {
    switch (source) {
    case OrderSource::detected:
        return trIn("order source", "detected");
    case OrderSource::fallback:
        return trIn("order source", "fallback");
    case OrderSource::fixed:
        return trIn("order source", "fixed");
    }
    return trIn("order source", "detected");
}

std::string orderJson(const ChannelOrder& order) {
    std::vector<std::string> raw;
    for (const Channel channel : order) {
        raw.push_back(jsonString(channel.rawValue()));
    }
    return jsonArray(raw);
}

}  // namespace falbrin::cli
