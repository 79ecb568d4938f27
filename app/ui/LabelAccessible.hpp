// SPDX-License-Identifier: MIT
#pragma once

namespace falbrin::app {

/// Makes assistive technology see every `Label` as static text with a text interface (selectable
/// where the label is), instead of an unnamed filler. Idempotent; the labels call it themselves.
void installLabelAccessibility();

}  // namespace falbrin::app
