// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include <QList>
#include <QStringList>
#include <QUrl>

#include "falbrin/app/FileChooser.hpp"

class QFileDialog;
class QWidget;

namespace falbrin::app {

/// The model's modal chooser over QFileDialog.
class QtFileChooser final : public FileChooser {
public:
    /// `parent` (may be null) becomes the dialog's parent window; it must outlive the chooser's use.
    explicit QtFileChooser(QWidget* parent = nullptr);

    std::optional<std::filesystem::path> runModal(const ChooserRequest& request) override;

    /// The dialog runModal shows for `request`, a child of the parent window, not yet shown: set
    /// up by configure() and by localise().
    [[nodiscard]] std::unique_ptr<QFileDialog> createDialog(const ChooserRequest& request) const;

    /// Sets `dialog` up as `request` asks: title line, confirm text, file or folder mode, name
    /// filters (with upper-case spellings, as file systems here are case-sensitive), start folder.
    static void configure(QFileDialog& dialog, const ChooserRequest& request);

    /// Fits Qt's own dialog (not a desktop's), once configured, to the window's language and texts:
    /// its size and date columns in the dialog's locale, which Qt writes in the system's whatever
    /// the default locale says, and a file type box as wide as its longest filter.
    static void localise(QFileDialog& dialog);

    /// The name filters offered for `types`: all of them together first, then each type.
    [[nodiscard]] static QStringList nameFilters(const std::vector<ChooserFileType>& types);

    /// The location the user chose, from the dialog's selected URLs: the first one's path byte
    /// for byte. Qt's own dialog lists no name that is not UTF-8 (it cannot show it); a desktop's
    /// dialog hands such names over percent-encoded, and they arrive intact.
    [[nodiscard]] static std::optional<std::filesystem::path> chosenLocation(const QList<QUrl>& selected);

    void setParent(QWidget* parent) noexcept { parent_ = parent; }

private:
    QWidget* parent_;
};

}  // namespace falbrin::app
