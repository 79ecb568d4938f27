// SPDX-License-Identifier: MIT
#pragma once

namespace falbrin {

/// Makes a write to a pipe without a reader (SIGPIPE) or past the file-size limit (SIGXFSZ) fail
/// with its error (EPIPE, EFBIG) instead of ending the process, so that the failure is reported
/// and its export cleaned up like any other. Both programs call it once at start-up. The programs
/// they start (a file browser) get the default actions back when they are executed.
void ignoreSignalsOfFailedWrites() noexcept;

}  // namespace falbrin
