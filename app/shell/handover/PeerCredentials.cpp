// SPDX-License-Identifier: MIT
#include "PeerCredentials.hpp"

#if defined(__linux__)
#include <sys/socket.h>
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
#include <sys/types.h>
#include <unistd.h>
#endif

namespace falbrin::app::handover {

std::optional<unsigned> peerUserId(int descriptor) noexcept {
#if defined(__linux__)
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) {
        return std::nullopt;
    }
    return static_cast<unsigned>(credentials.uid);
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
    uid_t user = 0;
    gid_t group = 0;
    if (::getpeereid(descriptor, &user, &group) != 0) {
        return std::nullopt;
    }
    return static_cast<unsigned>(user);
#else
    (void)descriptor;
    return std::nullopt;
#endif
}

}  // namespace falbrin::app::handover
