// SPDX-License-Identifier: MIT
#include "Failure.hpp"

#include "CoreTexts.hpp"
#include "OrderOption.hpp"
#include "Translate.hpp"
#include "falbrin/core/FileRadar.hpp"
#include "falbrin/core/Messages.hpp"
#include "falbrin/core/PlatformError.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin::cli {

namespace {

// The hint as the JSON has carried it, in the core's language whatever the locale; the zh_CN
// catalogue's translation of the English below is the same text (a test pins it).
constexpr std::string_view jsonOrderHint =
    "可用 --order {} 指定声道顺序，或用 --fallback-order {} 只为无法自动识别顺序的文件指定顺序。";

}  // namespace

Failure failureOf(const std::exception_ptr& error) {
    const auto described = [](const std::exception& caught, std::string_view code, std::string spoken) {
        const std::string text = caught.what();
        if (text.empty()) {
            return Failure{std::string(messageText(Message::failed)), code, spokenMessage(Message::failed, {})};
        }
        return Failure{text, code, spoken.empty() ? text : std::move(spoken)};
    };
    try {
        std::rethrow_exception(error);
    } catch (const SplitError& caught) {
        return described(caught, caught.code(), spokenText(caught));
    } catch (const PlatformError& caught) {
        return described(caught, caught.messageCode(), spokenText(caught));
    } catch (const CancellationError& caught) {
        return described(caught, messageCode(Message::analysisCancelled),
                         spokenMessage(Message::analysisCancelled, {}));
    } catch (const std::exception& caught) {
        return described(caught, messageCode(Message::failed), {});
    } catch (...) {
        return Failure{std::string(messageText(Message::failed)), messageCode(Message::failed),
                       spokenMessage(Message::failed, {})};
    }
}

std::string orderHint(bool spoken) {
    const std::string presets = fallbackChoices();
    return fill(spoken ? tr("Give the channel order with --order {}, or with --fallback-order {} only for the files "
                            "whose order is not detected.")
                       : std::string(jsonOrderHint),
                {presets, presets});
}

std::optional<std::string> hintFor(std::string_view code, bool spoken) {
    if (code == messageCode(Message::noOrder) || code == messageCode(Message::radarNoOrder)) {
        return orderHint(spoken);
    }
    return std::nullopt;
}

}  // namespace falbrin::cli
