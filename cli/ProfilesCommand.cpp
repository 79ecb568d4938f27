// SPDX-License-Identifier: MIT
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

#include "Command.hpp"
#include "DeliveryCheck.hpp"
#include "Translate.hpp"

namespace falbrin::cli {

CommandRun defineProfiles(CLI::App& app) {
    auto asJson = std::make_shared<bool>(false);
    app.add_flag("--json", *asJson, tr("print one JSON object per profile per line"))->disable_flag_override();
    return [asJson](const Streams& streams) {
        streams.out << (*asJson ? profilesJson() : profilesText()) << std::flush;
        return exitSuccess;
    };
}

}  // namespace falbrin::cli
