#include "core/app/app_services.h"

#include "core/app/service_locator.h"
#include "core/helpers/toast_notifications.h"
#include "core/network/api_client.h"
#include "core/services/analytics/telemetry_service.h"
#include "core/services/auth/apple_auth_service.h"
#include "core/services/auth/auth_service.h"
#include "core/services/auth/firebase_session.h"
#include "core/services/auth/google_auth_service.h"
#include "core/services/auth/session_store.h"
#include "core/services/bootstrap/bootstrap_service.h"
#include "core/services/desktop/desktop_bridge.h"
#include "core/services/desktop/desktop_window_service.h"
#include "core/services/device/device_info_service.h"
#include "core/services/device/device_service.h"
#include "core/services/device/device_stats.h"
#include "core/services/device/linux_device_stats_channel.h"
#include "core/services/security/attestation_service.h"
#include "core/services/vpn/tunnel_api.h"
#include "core/services/vpn/vpn_service.h"
#include "core/services/vpn/wireguard_engine.h"
#include "core/utils/url_opener.h"
#include "features/servers/domain/tunnel_state_probe.h"
#include "tessaro/clock.h"

#include <QtGlobal>

#include <algorithm>

namespace {
AppServices* s_current = nullptr;
} // namespace

AppServices::AppServices(Desktop desktop) : _desktop(desktop), _previous(s_current)
{
    s_current = this;
}

AppServices::~AppServices()
{
    if (_views[indexOf<VpnService>()])
        TunnelStateProbe::reset();
    // Newest first: nothing outlives a service it was handed.
    while (!_built.empty())
        _built.pop_back();
    s_current = _previous;
}

AppServices& AppServices::current()
{
    if (!s_current)
        qFatal("App: a service was used before the application's services were built");
    return *s_current;
}

void AppServices::_replace(std::size_t index, void* view, std::shared_ptr<void> service)
{
    if (void* old = _views[index]) {
        _built.erase(std::find_if(_built.begin(), _built.end(),
                                  [old](const std::shared_ptr<void>& built) { return built.get() == old; }));
    }
    _views[index] = view;
    if (service)
        _built.push_back(std::move(service));
}

// How each service is built. A service asks for what it depends on with get(), which
// builds that first.

template <>
std::unique_ptr<UrlOpener> AppServices::_make<UrlOpener>()
{
    return std::make_unique<DesktopUrlOpener>();
}

template <>
std::unique_ptr<ToastNotifications> AppServices::_make<ToastNotifications>()
{
    return std::make_unique<ToastNotifications>(nullptr);
}

template <>
std::unique_ptr<DesktopWindowService> AppServices::_make<DesktopWindowService>()
{
    if (!hasDesktop())
        qFatal("App: the window service needs the desktop's window and tray");
    // Quit takes the tunnel down first. Read when quit runs: the window service comes
    // before the VPN service in start-up.
    DesktopWindowService::Tunnel tunnel{
        [this] { return get<VpnService>().hasTunnel(); },
        [this] { return get<VpnService>().disconnect(); },
    };
    return std::make_unique<DesktopWindowService>(*_desktop.window, *_desktop.tray, std::move(tunnel));
}

template <>
std::unique_ptr<DesktopBridge> AppServices::_make<DesktopBridge>()
{
    return std::make_unique<DesktopBridge>(hasDesktop() ? &get<DesktopWindowService>() : nullptr);
}

template <>
std::unique_ptr<SessionStore> AppServices::_make<SessionStore>()
{
    return std::make_unique<SessionStore>();
}

template <>
std::unique_ptr<FirebaseSession> AppServices::_make<FirebaseSession>()
{
    return std::make_unique<FirebaseSession>();
}

template <>
std::unique_ptr<AppleAuthService> AppServices::_make<AppleAuthService>()
{
    return std::make_unique<AppleAuthService>();
}

template <>
std::unique_ptr<GoogleAuthService> AppServices::_make<GoogleAuthService>()
{
    return std::make_unique<GoogleAuthService>(GoogleOAuthSettings::fromBuild(), &get<UrlOpener>());
}

template <>
std::unique_ptr<DeviceInfoService> AppServices::_make<DeviceInfoService>()
{
    return std::make_unique<DeviceInfoService>();
}

template <>
std::unique_ptr<BootstrapService> AppServices::_make<BootstrapService>()
{
    return std::make_unique<BootstrapService>();
}

template <>
std::unique_ptr<AttestationService> AppServices::_make<AttestationService>()
{
    AttestationService::Options options;
    options.opener = &get<UrlOpener>();
    return std::make_unique<AttestationService>(std::move(options));
}

template <>
std::unique_ptr<AuthService> AppServices::_make<AuthService>()
{
    return std::make_unique<AuthService>(AuthService::Collaborators{get<SessionStore>(), get<DeviceInfoService>(),
                                                                    get<BootstrapService>(), get<AttestationService>(),
                                                                    get<GoogleAuthService>(), get<AppleAuthService>()});
}

template <>
std::unique_ptr<DeviceService> AppServices::_make<DeviceService>()
{
    return std::make_unique<DeviceService>(get<SessionStore>(), get<DeviceInfoService>());
}

template <>
std::unique_ptr<TelemetryService> AppServices::_make<TelemetryService>()
{
    return std::make_unique<TelemetryService>();
}

template <>
std::unique_ptr<TunnelApi> AppServices::_make<TunnelApi>()
{
    return std::make_unique<TunnelApi>();
}

template <>
std::unique_ptr<DeviceStats> AppServices::_make<DeviceStats>()
{
    return std::make_unique<DeviceStats>(std::make_unique<LinuxDeviceStatsChannel>());
}

template <>
std::unique_ptr<VpnService> AppServices::_make<VpnService>()
{
    // Built in start-up after the device identity is read, so that the controller files
    // the tunnels under this package's name.
    auto engine = std::make_unique<WireGuardEngine>(TunnelControllerClient(), get<DeviceInfoService>().packageName());
    auto service = std::make_unique<VpnService>(std::move(engine), get<TunnelApi>(), get<DeviceStats>(),
                                                Clock::system(), VpnService::Timings{});
    // The server selection asks whether a tunnel is up through this probe.
    TunnelStateProbe::install([this] { return get<VpnService>().isConnected(); });
    // A tunnel up or down changes the routes, and connections kept alive from before still
    // carry the source address of then, which the new route drops (a request on one hangs
    // until its time-out): later requests open fresh ones.
    QObject::connect(service.get(), &VpnService::stageChanged, service.get(), [](VpnStage stage) {
        if (stage == VpnStage::Connected || stage == VpnStage::Disconnected)
            sl.get<ApiClient>().network().clearConnectionCache();
    });
    return service;
}

void* AppServices::_build(std::size_t index)
{
    void* view = nullptr;
    const auto buildAt = [&]<class... Ts>(TypeList<Ts...>) {
        std::size_t at = 0;
        const auto build = [&]<class T>() {
            std::unique_ptr<T> service = _make<T>();
            view = service.get();
            // After everything _make asked for, so that it is dropped before those.
            _built.push_back(std::shared_ptr<void>(std::move(service)));
        };
        (void)((at++ == index ? (build.template operator()<Ts>(), true) : false) || ...);
    };
    buildAt(Services{});
    return view;
}
