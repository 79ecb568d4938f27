// SPDX-License-Identifier: MIT
#include "OutcomePrinter.hpp"

#include <optional>

#include "Json.hpp"
#include "NormalPath.hpp"
#include "PlainText.hpp"

namespace falbrin::cli {

std::string lostOutputText(std::string_view cancelledWork) {
    if (cancelledWork.empty()) {
        return "无法写入标准输出。\n";
    }
    return "无法写入标准输出，尚未完成的" + std::string(cancelledWork) + "已取消。\n";
}

void OutcomePrinter::success(const std::string& text) {
    bar_.finish();
    streams_.out << text << std::flush;
}

void OutcomePrinter::failure(const std::string& file, const std::filesystem::path& url, const Failure& error) {
    anyFailed_ = true;
    const std::optional<std::string> hint = hintFor(error.code);
    if (asJson_) {
        bar_.finish();
        JsonObject object;
        object.addPath("url", url).add("error", error.message).add("errorCode", error.code);
        if (hint) {
            object.add("hint", *hint);
        }
        streams_.out << object.str() << "\n" << std::flush;
    }
    bar_.print(plainText(normalPath(file).native()) + ": " + plainText(error.message) + hint.value_or("") + "\n");
}

bool OutcomePrinter::reportLostOutput() {
    if (!streams_.out.fail()) {
        return false;
    }
    bar_.print(lostOutputText());
    return true;
}

}  // namespace falbrin::cli
