// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace falbrin::app {

/// Keys of the user-settings store, exactly as stored.
namespace settingsKeys {
inline constexpr std::string_view lastExportDirectory = "lastExportDirectory";   // text: a folder path
inline constexpr std::string_view lastReportDirectory = "lastReportDirectory";   // text: a folder path
inline constexpr std::string_view fileRadarTargetLUFS = "fileRadar.targetLUFS";  // integer, LUFS
inline constexpr std::string_view fileRadarResolution = "fileRadar.resolution";  // integer, 0..5
inline constexpr std::string_view deliveryProfile = "deliveryProfile";  // text: a delivery profile's key, "r128"
}  // namespace settingsKeys

/// The user's persistent settings. Used on the main thread only.
class SettingsStore {
public:
    SettingsStore() = default;
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;
    virtual ~SettingsStore() = default;

    /// The text stored under `key`, or none when nothing (or no text) is stored there.
    [[nodiscard]] virtual std::optional<std::string> string(std::string_view key) const = 0;
    virtual void setString(std::string_view key, const std::string& value) = 0;

    /// The integer stored under `key`, or none when nothing (or no integer) is stored there.
    [[nodiscard]] virtual std::optional<int> integer(std::string_view key) const = 0;
    virtual void setInteger(std::string_view key, int value) = 0;
};

}  // namespace falbrin::app
