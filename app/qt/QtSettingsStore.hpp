// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include <QSettings>
#include <QString>

#include "falbrin/app/SettingsStore.hpp"

namespace falbrin::app {

/// The user's settings in QSettings, organisation and application "Falbrin", keys exactly as the
/// model names them. A file path instead stores them in that INI file (for tests).
class QtSettingsStore final : public SettingsStore {
public:
    QtSettingsStore();
    explicit QtSettingsStore(const QString& iniFile);

    [[nodiscard]] std::optional<std::string> string(std::string_view key) const override;
    void setString(std::string_view key, const std::string& value) override;
    [[nodiscard]] std::optional<int> integer(std::string_view key) const override;
    void setInteger(std::string_view key, int value) override;

    /// Writes pending changes to permanent storage.
    void sync();

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace falbrin::app
