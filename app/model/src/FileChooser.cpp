// SPDX-License-Identifier: MIT
#include "falbrin/app/FileChooser.hpp"

namespace falbrin::app {

std::vector<std::string_view> extensions(ChooserFileType type) {
    switch (type) {
    case ChooserFileType::wave:
        return {"wav", "wave"};
    case ChooserFileType::bwf:
        return {"bwf"};
    case ChooserFileType::rf64:
        return {"rf64"};
    case ChooserFileType::html:
        return {"html"};
    }
    return {};
}

}  // namespace falbrin::app
