// SPDX-License-Identifier: MIT
#include "falbrin/app/RadarState.hpp"

#include <stdexcept>

namespace falbrin::app {

RadarState RadarState::analysing(int percent) { return RadarState(Analysing{percent}); }

RadarState RadarState::ready(std::shared_ptr<const FileRadar> report) {
    if (!report) {
        throw std::invalid_argument("RadarState::ready needs a report");
    }
    return RadarState(Ready{std::move(report)});
}

RadarState RadarState::ready(FileRadar report) { return ready(std::make_shared<const FileRadar>(std::move(report))); }

RadarState RadarState::failed(std::string message) { return RadarState(Failed{std::move(message)}); }

RadarState RadarState::needsOrder() { return RadarState(NeedsOrder{}); }

RadarState::Kind RadarState::kind() const noexcept { return static_cast<Kind>(value_.index()); }

std::optional<int> RadarState::percent() const noexcept {
    if (const auto* analysing = std::get_if<Analysing>(&value_)) {
        return analysing->percent;
    }
    return std::nullopt;
}

const FileRadar* RadarState::report() const noexcept {
    if (const auto* ready = std::get_if<Ready>(&value_)) {
        return ready->report.get();
    }
    return nullptr;
}

std::shared_ptr<const FileRadar> RadarState::sharedReport() const noexcept {
    if (const auto* ready = std::get_if<Ready>(&value_)) {
        return ready->report;
    }
    return nullptr;
}

const std::string* RadarState::failureMessage() const noexcept {
    if (const auto* failed = std::get_if<Failed>(&value_)) {
        return &failed->message;
    }
    return nullptr;
}

bool operator==(const RadarState& a, const RadarState& b) noexcept {
    if (a.kind() != b.kind()) {
        return false;
    }
    switch (a.kind()) {
    case RadarState::Kind::analysing:
        return a.percent() == b.percent();
    case RadarState::Kind::ready:
        return a.report() == b.report() || a.report()->id == b.report()->id;
    case RadarState::Kind::failed:
        return *a.failureMessage() == *b.failureMessage();
    case RadarState::Kind::empty:
    case RadarState::Kind::needsOrder:
        return true;
    }
    return false;
}

}  // namespace falbrin::app
