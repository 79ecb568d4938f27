// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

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

    /// Sets `dialog` up as `request` asks: title line, confirm text, file or folder mode, name
    /// filters (with upper-case spellings, as file systems here are case-sensitive), start folder.
    static void configure(QFileDialog& dialog, const ChooserRequest& request);

    /// The name filters offered for `types`: all of them together first, then each type.
    [[nodiscard]] static QStringList nameFilters(const std::vector<ChooserFileType>& types);

    void setParent(QWidget* parent) noexcept { parent_ = parent; }

private:
    QWidget* parent_;
};

}  // namespace falbrin::app
