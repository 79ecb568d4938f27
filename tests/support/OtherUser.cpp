// SPDX-License-Identifier: MIT
#include "OtherUser.hpp"

#include <unistd.h>

#include <fstream>
#include <string>

namespace falbrin::test {

bool canActAsAnotherUser() {
    if (::geteuid() != 0) {
        return false;
    }
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("CapEff:", 0) == 0) {
            const unsigned long long effective = std::stoull(line.substr(7), nullptr, 16);
            // CAP_CHOWN, CAP_DAC_OVERRIDE, CAP_SETUID, CAP_SETPCAP
            const unsigned long long needed = (1ULL << 0) | (1ULL << 1) | (1ULL << 7) | (1ULL << 8);
            return (effective & needed) == needed;
        }
    }
    return false;
}

}  // namespace falbrin::test
