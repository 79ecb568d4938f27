// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include <QObject>

class QSocketNotifier;

namespace falbrin::app {

/// Brings SIGTERM (a logout), SIGHUP (a closed terminal) and SIGINT (Ctrl-C in the terminal that
/// started the window) to the main thread as a Qt signal, through a pipe the handler writes to, so
/// that the window closes the way it does when the user closes it: exports are cancelled and their
/// folders removed. Only one may exist at a time; it restores the previous handlers when it goes.
/// Where there are no such signals it never fires.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    TerminationSignals();
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    /// The first signal that arrived, or 0.
    [[nodiscard]] int received() const noexcept { return received_; }

signals:
    /// Once per arriving signal, on the main thread.
    void terminationRequested(int signalNumber);

private:
    void drain();

    struct Installed;
    std::unique_ptr<Installed> installed_;
    QSocketNotifier* notifier_ = nullptr;
    int received_ = 0;
};

}  // namespace falbrin::app
