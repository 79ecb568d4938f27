// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "falbrin/core/FileRadar.hpp"

namespace falbrin::app {

/// State of the whole-file loudness radar. A value type; copies are cheap because a finished
/// analysis is shared, never copied. Default-constructed it is `empty`.
class RadarState {
public:
    /// Declaration order of the cases.
    enum class Kind { analysing, ready, failed, empty, needsOrder };

    RadarState() = default;

    /// An analysis is running; `percent` is 0 to 99.
    [[nodiscard]] static RadarState analysing(int percent);
    /// The finished analysis of the current source and order. `report` must not be null.
    [[nodiscard]] static RadarState ready(std::shared_ptr<const FileRadar> report);
    [[nodiscard]] static RadarState ready(FileRadar report);
    /// The analysis failed; `message` is the error's description.
    [[nodiscard]] static RadarState failed(std::string message);
    /// No source is loaded.
    [[nodiscard]] static RadarState empty() { return {}; }
    /// A source is loaded but no complete channel order is known.
    [[nodiscard]] static RadarState needsOrder();

    [[nodiscard]] Kind kind() const noexcept;
    [[nodiscard]] bool isAnalysing() const noexcept { return kind() == Kind::analysing; }
    [[nodiscard]] bool isReady() const noexcept { return kind() == Kind::ready; }
    [[nodiscard]] bool isFailed() const noexcept { return kind() == Kind::failed; }
    [[nodiscard]] bool isEmpty() const noexcept { return kind() == Kind::empty; }
    [[nodiscard]] bool isNeedsOrder() const noexcept { return kind() == Kind::needsOrder; }

    /// The percent of `analysing`, otherwise none.
    [[nodiscard]] std::optional<int> percent() const noexcept;
    /// The analysis of `ready`, otherwise null. Valid as long as this state or a copy lives.
    [[nodiscard]] const FileRadar* report() const noexcept;
    [[nodiscard]] std::shared_ptr<const FileRadar> sharedReport() const noexcept;
    /// The message of `failed`, otherwise null.
    [[nodiscard]] const std::string* failureMessage() const noexcept;

    /// Equal cases with equal payloads; two `ready` states are equal when they hold the same
    /// analysis (same record or same `FileRadar::id`).
    friend bool operator==(const RadarState& a, const RadarState& b) noexcept;

private:
    struct Analysing {
        int percent;
    };
    struct Ready {
        std::shared_ptr<const FileRadar> report;
    };
    struct Failed {
        std::string message;
    };
    struct Empty {};
    struct NeedsOrder {};
    using Value = std::variant<Analysing, Ready, Failed, Empty, NeedsOrder>;

    explicit RadarState(Value value) : value_(std::move(value)) {}

    Value value_{Empty{}};
};

}  // namespace falbrin::app
