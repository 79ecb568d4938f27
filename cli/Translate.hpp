// SPDX-License-Identifier: MIT
#pragma once

// The command line's texts in the user's language. Every text of falbrin-cli is written in English
// in the code and marked for xgettext: tr("...") where it is said, N_("...") where it only sits in
// a table until tr() reads it, trIn("context", "...") for a word that means two things. The
// catalogue cli/po/zh_CN.po holds the Chinese; see docs/architecture.md for how to update it.

#include <initializer_list>
#include <string>
#include <string_view>

/// Marks a literal for the catalogue without translating it here (a table read by tr() later).
#define N_(text) text

namespace falbrin::cli {

/// The catalogue's domain: share/locale/LANG/LC_MESSAGES/falbrin-cli.mo.
inline constexpr const char* textDomain = "falbrin-cli";

/// Follows the environment's LC_MESSAGES (only that category: numbers keep '.') and binds the
/// domain to the catalogues found relative to the executable, as installed or as built.
void useUserLanguage();

/// Binds the domain to the catalogues in `folder` (share/locale or its twin in the build tree).
void bindCatalogues(const std::string& folder);

/// `english` in the user's language; English itself when the catalogue has no translation.
[[nodiscard]] std::string tr(const char* english);
/// Likewise for a word whose translation depends on where it stands (gettext's msgctxt).
[[nodiscard]] std::string trIn(const char* context, const char* english);

/// `text` with its "{}" placeholders replaced by `arguments` in order.
[[nodiscard]] std::string fill(std::string_view text, std::initializer_list<std::string_view> arguments);

/// The columns `text` (UTF-8) takes in a terminal: two for a CJK character, one for others.
[[nodiscard]] std::size_t columnsOf(std::string_view text);

/// `label` followed by spaces up to `columns` columns, at least one.
[[nodiscard]] std::string padded(std::string_view label, std::size_t columns);

}  // namespace falbrin::cli
