// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include <QIcon>
#include <QString>
#include <QTranslator>

namespace falbrin::app {

/// The application's reverse-DNS id: the desktop entry's and the metainfo's name, and the name of
/// its icon in the icon theme.
inline constexpr char16_t applicationId[] = u"org.falbrin.Falbrin";

/// The window icon: the icon theme's "org.falbrin.Falbrin" when installed, else the copy built into
/// the program. Null when neither exists.
[[nodiscard]] QIcon applicationIcon();

/// Loads Qt's own Simplified Chinese texts (qtbase_zh_CN from Qt's translations folder) into the
/// running application, so that its standard dialogs speak the window's language. The texts stay
/// in use as long as the returned translator lives; none when they are not installed (Debian:
/// qt6-translations-l10n), and Qt's dialogs then stay English.
[[nodiscard]] std::unique_ptr<QTranslator> installQtChineseTranslations();

}  // namespace falbrin::app
