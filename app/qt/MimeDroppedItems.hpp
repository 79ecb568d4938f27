// SPDX-License-Identifier: MIT
#pragma once

#include "falbrin/app/DroppedItem.hpp"

class QMimeData;

namespace falbrin::app {

/// True when a drag carries at least one file reference (a local "file:" URL).
[[nodiscard]] bool carriesFileReferences(const QMimeData& data);

/// The dragged URLs as dropped items, one per URL in the order given. A local file answers with its
/// path; any other URL answers with its encoded text, which the model decodes (and refuses).
[[nodiscard]] DroppedItems droppedItems(const QMimeData& data);

}  // namespace falbrin::app
