// SPDX-License-Identifier: MIT
#include "QtFileChooser.hpp"

#include <algorithm>

#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionComboBox>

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
    case ChooserFileType::html:
        return QStringLiteral("HTML 网页");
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

/// The file system model's columns as the dialog's locale writes sizes and dates; the model itself
/// writes them in the system's locale (LANG), so that under C.UTF-8 a date reads "2 Jan 2…" in a
/// window that is otherwise Chinese. Everything else passes through.
class LocalisedFileColumns final : public QIdentityProxyModel {
public:
    LocalisedFileColumns(const QLocale& locale, QObject* parent) : QIdentityProxyModel(parent), locale_(locale) {}

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        QVariant value = QIdentityProxyModel::data(index, role);
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        // Where the model shows nothing (a folder's size) there is nothing to write.
        if (role != Qt::DisplayRole || files == nullptr || value.toString().isEmpty()) {
            return value;
        }
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case sizeColumn:
            return locale_.formattedDataSize(files->size(source));
        case dateColumn:
            return locale_.toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            return value;
        }
    }

private:
    // QFileSystemModel's columns: name, size, type, date modified.
    static constexpr int sizeColumn = 1;
    static constexpr int dateColumn = 3;
    QLocale locale_;
};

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
        result << QStringLiteral("WAV 母带 (") + all.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    result << each;
    return result;
}

void QtFileChooser::configure(QFileDialog& dialog, const ChooserRequest& request) {
    dialog.setWindowTitle(QString::fromStdString(request.message));
    dialog.setAcceptMode(request.saveName ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (request.prompt) {
        dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(*request.prompt));
    }
    if (request.saveName) {
        dialog.setFileMode(QFileDialog::AnyFile);
        // A taken name is refused when the page is written; asking whether to replace would offer
        // what never happens.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        const QStringList filters = nameFilters(request.allowedTypes);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
        }
    } else if (request.canChooseDirectories && !request.canChooseFiles) {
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
    if (request.saveName) {
        dialog.selectFile(QString::fromStdString(*request.saveName));
    }
}

void QtFileChooser::localise(QFileDialog& dialog) {
    // Without Qt's own dialog (a desktop's instead) there is no model to show through.
    dialog.setProxyModel(new LocalisedFileColumns(dialog.locale(), &dialog));
    if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        // Qt sizes the box for a few characters and lets the dialog's width decide the rest, which
        // cuts off a filter that lists every pattern: the box, and so the dialog, is made as wide as
        // the longest filter needs.
        int longest = 0;
        for (int i = 0; i < types->count(); ++i) {
            longest = std::max(longest, types->fontMetrics().horizontalAdvance(types->itemText(i)));
        }
        QStyleOptionComboBox option;
        option.initFrom(types);
        option.editable = types->isEditable();
        option.frame = types->hasFrame();
        // The label is drawn a pixel inside the box's text field on either side.
        const QSize text(longest + 2, types->fontMetrics().height());
        types->setMinimumWidth(types->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, types).width());
    }
}

std::unique_ptr<QFileDialog> QtFileChooser::createDialog(const ChooserRequest& request) const {
    auto dialog = std::make_unique<QFileDialog>(parent_);
    configure(*dialog, request);
    localise(*dialog);
    return dialog;
}

std::optional<std::filesystem::path> QtFileChooser::runModal(const ChooserRequest& request) {
    const std::unique_ptr<QFileDialog> dialog = createDialog(request);
    if (dialog->exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return chosenLocation(dialog->selectedUrls());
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
