// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace falbrin::app {

/// The observable properties of the split model.
enum class ModelProperty : std::uint16_t {
    descriptor = 1U << 0U,
    choice = 1U << 1U,
    isLoading = 1U << 2U,
    isExporting = 1U << 3U,
    progress = 1U << 4U,
    error = 1U << 5U,
    result = 1U << 6U,
    pane = 1U << 7U,
    radar = 1U << 8U,
    isCancelling = 1U << 9U,
    deliveryProfile = 1U << 10U,
    report = 1U << 11U,  // isWritingReport, reportFile
};

/// A set of changed properties. Derived values (order, canExport, stateLabel) may change with any.
class ChangeSet {
public:
    constexpr ChangeSet() noexcept = default;
    constexpr ChangeSet(ModelProperty property) noexcept  // NOLINT(google-explicit-constructor)
        : bits_(static_cast<std::uint16_t>(property)) {}

    /// Every property there is.
    [[nodiscard]] static constexpr ChangeSet all() noexcept { return ChangeSet(std::uint16_t{0xFFFF}); }

    [[nodiscard]] constexpr bool contains(ModelProperty property) const noexcept {
        return (bits_ & static_cast<std::uint16_t>(property)) != 0;
    }
    /// True when the two sets share a property: a view showing `other` must be refreshed.
    [[nodiscard]] constexpr bool intersects(ChangeSet other) const noexcept { return (bits_ & other.bits_) != 0; }
    [[nodiscard]] constexpr bool isEmpty() const noexcept { return bits_ == 0; }

    constexpr ChangeSet& operator|=(ChangeSet other) noexcept {
        bits_ = static_cast<std::uint16_t>(bits_ | other.bits_);
        return *this;
    }
    friend constexpr ChangeSet operator|(ChangeSet a, ChangeSet b) noexcept { return a |= b; }
    friend constexpr bool operator==(ChangeSet, ChangeSet) noexcept = default;

private:
    constexpr explicit ChangeSet(std::uint16_t bits) noexcept : bits_(bits) {}

    std::uint16_t bits_ = 0;
};

/// Called on the main thread once after each model operation (or posted outcome) that changed
/// something, when the model is consistent again; `changed` names what changed. An observer may
/// read the model and call its actions; observers subscribed during a call are called next time.
using ChangeObserver = std::function<void(ChangeSet changed)>;

/// Keeps an observer subscribed; destroying (or resetting) it unsubscribes. Movable, not copyable.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> unsubscribe) : unsubscribe_(std::move(unsubscribe)) {}
    Subscription(Subscription&& other) noexcept : unsubscribe_(std::move(other.unsubscribe_)) {
        other.unsubscribe_ = nullptr;
    }
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            unsubscribe_ = std::move(other.unsubscribe_);
            other.unsubscribe_ = nullptr;
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset() noexcept {
        if (unsubscribe_) {
            auto unsubscribe = std::move(unsubscribe_);
            unsubscribe_ = nullptr;
            unsubscribe();
        }
    }

private:
    std::function<void()> unsubscribe_;
};

}  // namespace falbrin::app
