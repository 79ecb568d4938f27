// SPDX-License-Identifier: MIT
#include "WindowLanguage.hpp"

#include <array>
#include <string_view>

#include <QCoreApplication>

#include "DesktopIdentity.hpp"

namespace falbrin::app {
namespace {

struct Supplied {
    std::string_view context;
    std::string_view source;
    const char16_t* text;
};

// Looked up by context and source alone: the disambiguation only names the platforms a text is for.
constexpr std::array supplied{
    Supplied{"QAbstractFileIconProvider", "Folder", u"文件夹"},
    Supplied{"QAbstractFileIconProvider", "File", u"文件"},
    Supplied{"QAbstractFileIconProvider", "Drive", u"驱动器"},
    Supplied{"QAbstractFileIconProvider", "Shortcut", u"快捷方式"},
    Supplied{"QAbstractFileIconProvider", "Unknown", u"未知"},
};

}  // namespace

QString QtTextsSupplement::translate(const char* context, const char* sourceText, const char*, int) const {
    // Called from the file system model's own thread too: it reads only constant data.
    if (context == nullptr || sourceText == nullptr) {
        return {};
    }
    for (const Supplied& entry : supplied) {
        if (entry.context == context && entry.source == sourceText) {
            return QString::fromUtf16(entry.text);
        }
    }
    return {};
}

WindowLanguage::WindowLanguage() {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // The translator installed last is asked first: Qt's catalogue, where it has a text, wins.
    QCoreApplication::installTranslator(&supplement_);
    catalogue_ = installQtChineseTranslations();
}

// The translators take themselves out of the application as they go.
WindowLanguage::~WindowLanguage() { QLocale::setDefault(replaced_); }

}  // namespace falbrin::app
