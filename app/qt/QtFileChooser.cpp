// SPDX-License-Identifier: MIT
#include "QtFileChooser.hpp"

#include <QFileDialog>

#include "NativePaths.hpp"

namespace falbrin::app {
namespace {

QString typeTitle(ChooserFileType type) {
    switch (type) {
    case ChooserFileType::wave:
        return QStringLiteral("WAVE 音频");
    case ChooserFileType::bwf:
        return QStringLiteral("Broadcast WAVE");
    case ChooserFileType::rf64:
        return QStringLiteral("RF64");
    }
    return {};
}

QStringList patterns(ChooserFileType type) {
    QStringList result;
    for (const std::string_view extension : extensions(type)) {
        const QString lower = QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
        result << QStringLiteral("*.") + lower << QStringLiteral("*.") + lower.toUpper();
    }
    return result;
}

}  // namespace

QtFileChooser::QtFileChooser(QWidget* parent) : parent_(parent) {}

QStringList QtFileChooser::nameFilters(const std::vector<ChooserFileType>& types) {
    if (types.empty()) {
        return {};
    }
    QStringList all;
    QStringList each;
    for (const ChooserFileType type : types) {
        const QStringList typePatterns = patterns(type);
        all << typePatterns;
        each << typeTitle(type) + QStringLiteral(" (") + typePatterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    QStringList result;
    if (types.size() > 1) {
        result << QStringLiteral("5.1 母带 (") + all.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    result << each;
    return result;
}

void QtFileChooser::configure(QFileDialog& dialog, const ChooserRequest& request) {
    dialog.setWindowTitle(QString::fromStdString(request.message));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (request.prompt) {
        dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(*request.prompt));
    }
    if (request.canChooseDirectories && !request.canChooseFiles) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        const QStringList filters = nameFilters(request.allowedTypes);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
        }
    }
    dialog.setOption(QFileDialog::ReadOnly, !request.canCreateDirectories);
    if (request.directory) {
        dialog.setDirectoryUrl(fileUrl(*request.directory));
    }
}

std::optional<std::filesystem::path> QtFileChooser::runModal(const ChooserRequest& request) {
    QFileDialog dialog(parent_);
    configure(dialog, request);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return chosenLocation(dialog.selectedUrls());
}

std::optional<std::filesystem::path> QtFileChooser::chosenLocation(const QList<QUrl>& selected) {
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> chosen = localPath(selected.front());
    if (chosen) {
        *chosen = chosen->lexically_normal();
        if (!chosen->has_filename() && chosen->has_relative_path()) {
            *chosen = chosen->parent_path();  // "/media/exports/" names "/media/exports"
        }
    }
    return chosen;
}

}  // namespace falbrin::app
