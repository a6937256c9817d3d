/*
 * Runs the two connection switches against the tunnel controller and the local store. The three
 * coroutines share _busy: each returns at once while another runs, so their writes to the shown
 * values don't interleave. All properties share one changed() signal, sent by _setBusy, so values
 * are assigned before that call and become visible with it. Failures go through _noteFailure,
 * which may also mark the controller as absent.
 */
#include "features/profile/presentation/bloc/connection_settings.h"

#include "core/async/guarded.h"
#include "core/error/failure.h"
#include "core/helpers/toast_notifications.h"
#include "core/services/vpn/local_network_setting.h"
#include "core/services/vpn/tunnel_controller_error.h"
#include "core/services/vpn/vpn_engine.h"
#include "core/services/vpn/vpn_permission.h"
#include "core/utils/logging.h"

namespace {
const QString changeFailed = QStringLiteral("Couldn't change the setting");
}

ConnectionSettings::ConnectionSettings(VpnEngine& engine, QObject* parent)
    : QObject(parent), _engine(engine), _allowLocalNetwork(LocalNetworkSetting::allowed())
{
}

QString ConnectionSettings::lockdownSubtitle() const
{
    return _lockdownAvailable ? QStringLiteral("Nothing leaves this computer unless the VPN is up")
                              : QStringLiteral("The tunnel service is not running");
}

QCoro::QmlTask ConnectionSettings::read()
{
    return readLockdown();
}
QCoro::QmlTask ConnectionSettings::setLockdown(bool on)
{
    return changeLockdown(on);
}
QCoro::QmlTask ConnectionSettings::setAllowLocalNetwork(bool on)
{
    return changeAllowLocalNetwork(on);
}

QCoro::Task<> ConnectionSettings::readLockdown()
{
    if (_busy)
        co_return;
    // No suspension lies between the check and this line, so a second call cannot slip in between
    // them.
    _setBusy(true);
    try {
        _lockdown = co_await guarded(this, _engine.lockdown());
        // An answer is what makes lockdown available again; until a read succeeds,
        // changeLockdown() does nothing after the controller was found unreachable.
        _lockdownAvailable = true;
    } catch (const TunnelControllerError& error) {
        _lockdown = false;
        _noteFailure(error, "reading the lockdown failed");
    }
    _setBusy(false);
}

// The switch shows the change at once and, once the controller has answered, what it
// answered.
QCoro::Task<> ConnectionSettings::changeLockdown(bool on)
{
    if (_busy || !_lockdownAvailable || on == _lockdown)
        co_return;
    // Kept because the next line overwrites the value before the controller has answered.
    const bool before = _lockdown;
    _lockdown = on;
    _setBusy(true);
    try {
        _lockdown = co_await guarded(this, _engine.setLockdown(on, _allowLocalNetwork));
    } catch (const TunnelControllerError& error) {
        // Restored before _noteFailure, which may overrule it: if lockdown was on and the
        // controller proves unreachable, this puts back true and _noteFailure then sets false.
        _lockdown = before;
        _noteFailure(error, "changing the lockdown failed");
        _tellRefusal(error);
    }
    _setBusy(false);
}

// Under lockdown the controller's blocking takes the change first: a refused change is
// then not stored either.
QCoro::Task<> ConnectionSettings::changeAllowLocalNetwork(bool on)
{
    if (_busy || on == _allowLocalNetwork)
        co_return;
    _allowLocalNetwork = on;
    _setBusy(true);
    bool taken = true;
    if (_lockdown) {
        try {
            // Lockdown itself stays on; the request is repeated only to carry the new local
            // network choice.
            _lockdown = co_await guarded(this, _engine.setLockdown(true, on));
        } catch (const TunnelControllerError& error) {
            taken = false;
            _noteFailure(error, "changing the lockdown's local network access failed");
            _tellRefusal(error);
        }
    }
    if (taken) {
        try {
            co_await guarded(this, LocalNetworkSetting::setAllowed(on));
        } catch (const LocalDatabaseFailure& failure) {
            taken = false;
            qCWarning(lcApp).noquote() << "Connection settings: storing local network access failed"
                                       << failure.message();
            ToastNotifications::showErrorToast(QStringLiteral("Tessaro could not save it on this computer."),
                                               changeFailed);
        }
    }
    // The early return ruled out an unchanged value, so the old one is the opposite of `on`.
    if (!taken)
        _allowLocalNetwork = !on;
    _setBusy(false);
}

void ConnectionSettings::_setBusy(bool busy)
{
    // Emits even when the flag keeps its value, since the signal also announces the other fields
    // changed before the call.
    _busy = busy;
    Q_EMIT changed();
}

void ConnectionSettings::_noteFailure(const TunnelControllerError& error, const char* what)
{
    qCWarning(lcVpn).noquote() << "Connection settings:" << what << error.what();
    // Only an unreachable controller takes the switch away; after any other failure
    // lockdownAvailable keeps its value and the caller decides what lockdown shows.
    if (error.reason() == TunnelControllerError::Reason::Unreachable) {
        _lockdownAvailable = false;
        _lockdown = false;
    }
}

void ConnectionSettings::_tellRefusal(const TunnelControllerError& error)
{
    // Denial is tested first and has its own text; the last text covers every reason other than
    // denied or unreachable.
    const QString text = error.isDenied() ? VpnPermission::refusalText()
        : error.reason() == TunnelControllerError::Reason::Unreachable
        ? QStringLiteral("The tunnel service is not running.")
        : QStringLiteral("The tunnel service did not accept the change.");
    ToastNotifications::showErrorToast(text, changeFailed);
}
