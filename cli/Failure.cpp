// SPDX-License-Identifier: MIT
#include "Failure.hpp"

#include "OrderOption.hpp"
#include "falbrin/core/FileRadar.hpp"
#include "falbrin/core/Messages.hpp"
#include "falbrin/core/PlatformError.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin::cli {

Failure failureOf(const std::exception_ptr& error) {
    const auto described = [](const std::exception& caught, std::string_view code) {
        const std::string text = caught.what();
        return Failure{text.empty() ? std::string(messageText(Message::failed)) : text, code};
    };
    try {
        std::rethrow_exception(error);
    } catch (const SplitError& caught) {
        return described(caught, caught.code());
    } catch (const PlatformError& caught) {
        return described(caught, caught.messageCode());
    } catch (const CancellationError& caught) {
        return described(caught, messageCode(Message::analysisCancelled));
    } catch (const std::exception& caught) {
        return described(caught, messageCode(Message::failed));
    } catch (...) {
        return Failure{std::string(messageText(Message::failed)), messageCode(Message::failed)};
    }
}

std::string orderHint() {
    const std::string presets = fallbackChoices();
    return "可用 --order " + presets + " 指定声道顺序，或用 --fallback-order " + presets +
           " 只为无法自动识别顺序的文件指定顺序。";
}

std::optional<std::string> hintFor(std::string_view code) {
    if (code == messageCode(Message::noOrder) || code == messageCode(Message::radarNoOrder)) {
        return orderHint();
    }
    return std::nullopt;
}

}  // namespace falbrin::cli
