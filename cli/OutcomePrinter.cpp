// SPDX-License-Identifier: MIT
#include "OutcomePrinter.hpp"

#include <optional>

#include "Json.hpp"
#include "NormalPath.hpp"
#include "PlainText.hpp"
#include "Translate.hpp"

namespace falbrin::cli {

std::string lostOutputText(Work cancelledWork) {
    switch (cancelledWork) {
    case Work::none:
        break;
    case Work::exports:
        return tr("Cannot write to standard output; the exports still to do were cancelled.") + "\n";
    case Work::analyses:
        return tr("Cannot write to standard output; the analyses still to do were cancelled.") + "\n";
    }
    return tr("Cannot write to standard output.") + "\n";
}

void OutcomePrinter::success(const std::string& text) {
    bar_.finish();
    streams_.out << text << std::flush;
}

void OutcomePrinter::failure(const std::string& file, const std::filesystem::path& url, const Failure& error) {
    anyFailed_ = true;
    const std::optional<std::string> hint = hintFor(error.code, true);
    if (asJson_) {
        const std::optional<std::string> jsonHint = hintFor(error.code, false);
        bar_.finish();
        JsonObject object;
        object.addPath("url", url).add("error", error.message).add("errorCode", error.code);
        if (jsonHint) {
            object.add("hint", *jsonHint);
        }
        streams_.out << object.str() << "\n" << std::flush;
    }
    // A sentence that ends in ASCII ("... repeats.") takes a space before the hint; a Chinese one
    // ("…顺序。") does not.
    const std::string message = plainText(error.spoken);
    const std::string separator =
        hint && !message.empty() && static_cast<unsigned char>(message.back()) < 0x80 ? " " : "";
    bar_.print(plainText(normalPath(file).native()) + ": " + message + (hint ? separator + *hint : "") + "\n");
}

bool OutcomePrinter::reportLostOutput() {
    if (!streams_.out.fail()) {
        return false;
    }
    bar_.print(lostOutputText());
    return true;
}

}  // namespace falbrin::cli
