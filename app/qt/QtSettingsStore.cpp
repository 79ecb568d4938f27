// SPDX-License-Identifier: MIT
#include "QtSettingsStore.hpp"

namespace falbrin::app {
namespace {

QString keyText(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

}  // namespace

QtSettingsStore::QtSettingsStore()
    : settings_(
          std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("Falbrin"), QStringLiteral("Falbrin"))) {}

QtSettingsStore::QtSettingsStore(const QString& iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

std::optional<std::string> QtSettingsStore::string(std::string_view key) const {
    const QVariant value = settings_->value(keyText(key));
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

void QtSettingsStore::setString(std::string_view key, const std::string& value) {
    settings_->setValue(keyText(key), QString::fromStdString(value));
}

std::optional<int> QtSettingsStore::integer(std::string_view key) const {
    const QVariant value = settings_->value(keyText(key));
    // Text formats hand integers back as text after a restart; accept a whole decimal integer only.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const int result = value.toString().trimmed().toInt(&ok, 10);
        return ok ? std::optional<int>(result) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

void QtSettingsStore::setInteger(std::string_view key, int value) { settings_->setValue(keyText(key), value); }

void QtSettingsStore::sync() { settings_->sync(); }

}  // namespace falbrin::app
