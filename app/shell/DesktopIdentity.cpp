// SPDX-License-Identifier: MIT
#include "DesktopIdentity.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>

// Resources of a static library are linked only when something names them, and the macro must be
// used outside any namespace.
static void registerIconResources() { Q_INIT_RESOURCE(icons); }

namespace falbrin::app {

QIcon applicationIcon() {
    static const bool registered = (registerIconResources(), true);
    (void)registered;
    QIcon builtIn;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString file = QStringLiteral(":/icons/org.falbrin.Falbrin-%1.png").arg(size);
        if (QFile::exists(file)) {
            builtIn.addFile(file, QSize(size, size));
        }
    }
    return QIcon::fromTheme(QString::fromUtf16(applicationId), builtIn);
}

std::unique_ptr<QTranslator> installQtChineseTranslations() {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get())) {
        return nullptr;
    }
    return translator;
}

}  // namespace falbrin::app
