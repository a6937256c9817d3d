#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

class AppleAuthService;
class AttestationService;
class AuthService;
class BootstrapService;
class DesktopBridge;
class DesktopWindowService;
class DeviceInfoService;
class DeviceService;
class DeviceStats;
class FirebaseSession;
class GoogleAuthService;
class SessionStore;
class TelemetryService;
class ToastNotifications;
class TrayController;
class TunnelApi;
class UrlOpener;
class VpnService;
class WindowController;

// The owner of the client's long-lived services. Each service is built the first time it
// is asked for, after the services it depends on, which it is handed in its constructor;
// it then lives as long as the owner, and the owner drops them newest first. A service's
// `instance()` is a view into the owner in force: the one start-up builds, or the one a
// test builds (it stands in for the previous owner while it lives). replace() is the one
// way a test puts its own object in place of a service. Declared here so that the services
// reach their owner; how each is built is the composition root's (src/config/app_services.cpp).
class AppServices {
public:
    // The desktop's window and tray; without them (none given) there is no window service.
    struct Desktop {
        WindowController* window;
        TrayController* tray;
    };

    explicit AppServices(Desktop desktop = {});
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    static AppServices& current();

    template <class T>
    T& get()
    {
        void*& view = _views[indexOf<T>()];
        if (!view)
            view = _build(indexOf<T>());
        return *static_cast<T*>(view);
    }

    // Puts `service` in place of T's, dropping the one built before; none lets the next use
    // build the usual one. Services built earlier keep what they were handed, so a test
    // replaces a service before anything that depends on it is used.
    template <class T>
    void replace(std::unique_ptr<T> service)
    {
        T* view = service.get();
        _replace(indexOf<T>(), view, std::shared_ptr<void>(std::move(service)));
    }

    bool hasDesktop() const { return _desktop.window && _desktop.tray; }
    // Only with a desktop.
    const TrayController& tray() const { return *_desktop.tray; }

private:
    template <class... Ts>
    struct TypeList {
        static constexpr std::size_t size = sizeof...(Ts);
        template <class T>
        static constexpr std::size_t indexOf()
        {
            std::size_t index = 0;
            (void)((std::is_same_v<T, Ts> ? true : (++index, false)) || ...);
            return index;
        }
    };
    // In the order start-up first needs them.
    using Services =
        TypeList<UrlOpener, ToastNotifications, DesktopWindowService, DesktopBridge, SessionStore, FirebaseSession,
                 AppleAuthService, GoogleAuthService, DeviceInfoService, BootstrapService, AttestationService,
                 AuthService, DeviceService, TelemetryService, TunnelApi, DeviceStats, VpnService>;

    template <class T>
    static constexpr std::size_t indexOf()
    {
        constexpr std::size_t index = Services::indexOf<T>();
        static_assert(index < Services::size, "not a service of the application");
        return index;
    }

    template <class T>
    std::unique_ptr<T> _make();
    void* _build(std::size_t index);
    void _replace(std::size_t index, void* view, std::shared_ptr<void> service);

    Desktop _desktop;
    void* _views[Services::size] = {};
    // Every service this owner holds, in the order they were built.
    std::vector<std::shared_ptr<void>> _built;
    AppServices* _previous = nullptr;
};
