// SPDX-License-Identifier: MIT
#pragma once

#include <mutex>

namespace falbrin {

/// Shared between the main thread and one running export. The flag is never cleared; every
/// export gets a new object.
class ExportCancellation {
public:
    ExportCancellation() = default;
    ExportCancellation(const ExportCancellation&) = delete;
    ExportCancellation& operator=(const ExportCancellation&) = delete;

    void cancel() {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
    }

    [[nodiscard]] bool isCancelled() const {
        const std::lock_guard lock(mutex_);
        return cancelled_;
    }

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
};

}  // namespace falbrin
