// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include <QLocale>
#include <QTranslator>

namespace falbrin::app {

/// Qt's own texts that its Simplified Chinese catalogue lacks and its file dialog shows: the type
/// names the file system model gives to what is not a file with a MIME type (a folder, a drive).
class QtTextsSupplement final : public QTranslator {
public:
    using QTranslator::QTranslator;

    [[nodiscard]] QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                                    int n = -1) const override;
    [[nodiscard]] bool isEmpty() const override { return false; }
};

/// The window's language for what Qt shows on its behalf, for as long as this lives: the default
/// locale is Simplified Chinese (China), so that dates, sizes and file types in Qt's dialogs read
/// in Chinese whatever LANG says, and Qt's own texts come from its catalogue (see
/// installQtChineseTranslations) and from QtTextsSupplement. Set up before the first widget, which
/// takes the default locale when it is made. Ending it brings back the locale it replaced.
class WindowLanguage {
public:
    WindowLanguage();
    ~WindowLanguage();
    WindowLanguage(const WindowLanguage&) = delete;
    WindowLanguage& operator=(const WindowLanguage&) = delete;

    /// Whether Qt's catalogue is installed (Debian: qt6-translations-l10n); without it Qt's
    /// dialogs stay English but for the supplement's few texts.
    [[nodiscard]] bool hasQtCatalogue() const noexcept { return catalogue_ != nullptr; }

private:
    QLocale replaced_;
    QtTextsSupplement supplement_;
    std::unique_ptr<QTranslator> catalogue_;
};

}  // namespace falbrin::app
