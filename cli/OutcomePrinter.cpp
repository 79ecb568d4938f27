// SPDX-License-Identifier: MIT
#include "OutcomePrinter.hpp"

#include "Json.hpp"

namespace falbrin::cli {

void OutcomePrinter::success(const std::string& text) {
    bar_.finish();
    streams_.out << text << std::flush;
}

void OutcomePrinter::failure(const std::string& file, const std::filesystem::path& url, const std::string& error) {
    anyFailed_ = true;
    if (asJson_) {
        bar_.finish();
        streams_.out << JsonObject().add("url", url.string()).add("error", error).str() << "\n" << std::flush;
    }
    bar_.print(file + ": " + error + "\n");
}

}  // namespace falbrin::cli
