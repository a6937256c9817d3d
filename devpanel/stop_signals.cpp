/*
 * Carries SIGINT and SIGTERM out of a signal handler, where Qt calls are not allowed, through a
 * socket pair into the event loop, where a notifier reads the byte and quits the application.
 */
#include "stop_signals.h"

#include "panel_log.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int gPipe[2] = {-1, -1};

void onSignal(int)
{
    // Only async-signal-safe work here: one byte to the event loop.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(gPipe[1], &byte, 1);
}
} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gPipe) != 0) {
        qCWarning(lcPanel) << "Panel: cannot watch for stop signals";
        // Returning before the handlers are installed leaves both signals their existing action,
        // so they are not swallowed.
        return;
    }
    _notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, [] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(gPipe[0], &byte, 1);
        qCInfo(lcPanel) << "Panel: stopping";
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

StopSignals::~StopSignals()
{
    // The default actions come back before the descriptors close, so a late signal cannot make
    // onSignal write to a closed one.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    delete _notifier;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
}
