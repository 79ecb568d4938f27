// SPDX-License-Identifier: MIT
#pragma once

// Text into HTML and SVG markup. Whatever a file holds (its name, its bext fields) goes through
// here, so a hostile or broken text can neither open an element nor break the document's UTF-8.

#include <string>
#include <string_view>

namespace falbrin::report {

/// `bytes` as markup text, fit for an element's content and for a quoted attribute: & < > " ' as
/// references, each byte that is not well-formed UTF-8 as U+FFFD, control characters other than tab
/// and line feed as their visible pictures (U+2400...), a carriage return dropped (bext's coding
/// history ends its lines in CR LF), the C1 controls as U+FFFD.
[[nodiscard]] std::string escapeMarkup(std::string_view bytes);

}  // namespace falbrin::report
