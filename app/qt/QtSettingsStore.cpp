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
    if (value.typeId() == QMetaType::QString) {
        return value.toString().toStdString();
    }
    if (value.typeId() == QMetaType::QByteArray) {
        return value.toByteArray().toStdString();
    }
    return std::nullopt;
}

void QtSettingsStore::setString(std::string_view key, const std::string& value) {
    const QByteArray bytes(value.data(), static_cast<qsizetype>(value.size()));
    const QString text = QString::fromUtf8(bytes);
    // Text that is not UTF-8 (a folder name in another encoding) would come back changed; such a
    // value is kept as its bytes instead.
    if (text.toUtf8() == bytes) {
        settings_->setValue(keyText(key), text);
    } else {
        settings_->setValue(keyText(key), bytes);
    }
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
