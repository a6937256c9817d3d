#pragma once

#include "features/speed_test/presentation/bloc/speed_test_bloc.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

class AccountActions;
class AccountForm;
class BlockedGate;
class AccountDeletion;
class AppRouter;
class AppServices;
class AppleAuthService;
class ConnectControl;
class ConsentGate;
class ConnectionSettings;
class CpuReadout;
class AuthService;
class BootstrapService;
class Clock;
class DeviceListModel;
class DeviceService;
class DeviceStats;
class DeviceStatsReader;
class ExternalLinks;
class GoogleAuthService;
class HomeBloc;
class HomeScreen;
class LocationConnectAction;
class LocationListModel;
class NetworkInfoBloc;
class OnboardingCubit;
class PublicAddressReadout;
class ProfileActions;
class ProfileEditor;
class ProfileSummary;
class QJSEngine;
class QQmlEngine;
class ServerListModel;
class ServersBloc;
class SessionStore;
class StateHolder;
class StartAtSignIn;
class StartDestination;
class UrlOpener;
class ThemeCubit;
class ToastListModel;
class VpnConsent;
class VpnService;
class VerifyEmailForm;

// What the screens reach: the application's state holders, each built the first time it
// is read and kept for the run, and typed faces of the services the screens call. One
// per QML engine, owned by the root component; QML sees it as the singleton `AppState`.
class AppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The property types, complete for the meta-object code only.
    Q_MOC_INCLUDE("core/helpers/toast_list_model.h")
    Q_MOC_INCLUDE("core/services/auth/account_actions.h")
    Q_MOC_INCLUDE("core/services/auth/session_store.h")
    Q_MOC_INCLUDE("core/services/bootstrap/bootstrap_service.h")
    Q_MOC_INCLUDE("core/services/device/device_stats_reader.h")
    Q_MOC_INCLUDE("core/services/vpn/vpn_consent.h")
    Q_MOC_INCLUDE("core/theme/theme_cubit.h")
    Q_MOC_INCLUDE("core/utils/external_links.h")
    Q_MOC_INCLUDE("features/app_gate/presentation/blocked_gate.h")
    Q_MOC_INCLUDE("features/auth/presentation/forms/account_form.h")
    Q_MOC_INCLUDE("features/auth/presentation/forms/verify_email_form.h")
    Q_MOC_INCLUDE("features/home/presentation/bloc/home_bloc.h")
    Q_MOC_INCLUDE("features/home/presentation/bloc/home_screen.h")
    Q_MOC_INCLUDE("features/home/presentation/models/location_list_model.h")
    Q_MOC_INCLUDE("features/home/presentation/connect/connect_control.h")
    Q_MOC_INCLUDE("features/home/presentation/connect/consent_gate.h")
    Q_MOC_INCLUDE("features/home/presentation/readouts/cpu_readout.h")
    Q_MOC_INCLUDE("features/home/presentation/readouts/public_address_readout.h")
    Q_MOC_INCLUDE("features/network_info/presentation/bloc/network_info_bloc.h")
    Q_MOC_INCLUDE("features/onboarding/presentation/bloc/onboarding_cubit.h")
    Q_MOC_INCLUDE("features/profile/presentation/bloc/account_deletion.h")
    Q_MOC_INCLUDE("features/profile/presentation/bloc/connection_settings.h")
    Q_MOC_INCLUDE("features/profile/presentation/bloc/profile_actions.h")
    Q_MOC_INCLUDE("features/profile/presentation/bloc/profile_editor.h")
    Q_MOC_INCLUDE("features/profile/presentation/bloc/start_at_sign_in.h")
    Q_MOC_INCLUDE("features/profile/presentation/models/device_list_model.h")
    Q_MOC_INCLUDE("features/profile/presentation/models/profile_summary.h")
    Q_MOC_INCLUDE("features/servers/presentation/bloc/servers_bloc.h")
    Q_MOC_INCLUDE("features/servers/presentation/models/server_list_model.h")
    Q_MOC_INCLUDE("features/splash/presentation/start_destination.h")
    Q_PROPERTY(ThemeCubit* themeCubit READ themeCubit CONSTANT)
    Q_PROPERTY(OnboardingCubit* onboardingCubit READ onboardingCubit CONSTANT)
    Q_PROPERTY(HomeBloc* homeBloc READ homeBloc CONSTANT)
    Q_PROPERTY(ServersBloc* serversBloc READ serversBloc CONSTANT)
    Q_PROPERTY(ServerListModel* servers READ servers CONSTANT)
    Q_PROPERTY(NetworkInfoBloc* networkInfoBloc READ networkInfoBloc CONSTANT)
    Q_PROPERTY(SpeedTestBloc* speedTestBloc READ speedTestBloc CONSTANT)
    Q_PROPERTY(AccountActions* account READ account CONSTANT)
    Q_PROPERTY(SessionStore* session READ session CONSTANT)
    Q_PROPERTY(BootstrapService* bootstrap READ bootstrap CONSTANT)
    Q_PROPERTY(VpnConsent* consent READ consent CONSTANT)
    Q_PROPERTY(DeviceStatsReader* deviceStats READ deviceStats CONSTANT)
    Q_PROPERTY(ExternalLinks* links READ links CONSTANT)
    Q_PROPERTY(ConsentGate* consentGate READ consentGate CONSTANT)

public:
    // The services the holders and faces are made with; they outlive this object.
    struct Services {
        VpnService& vpn;
        AuthService& auth;
        SessionStore& session;
        DeviceService& devices;
        DeviceStats& stats;
        BootstrapService& bootstrap;
        const GoogleAuthService& google;
        const AppleAuthService& apple;
        UrlOpener& opener;
        AppRouter& router;
        SpeedTestBloc::Settings speedTest = {};
        // Whether the desktop shows a tray icon that can bring a hidden window back.
        bool trayAvailable = false;
        const Clock& clock = defaultClock();

        static const Clock& defaultClock();
        // The services of `owner`.
        static Services of(AppServices& owner);
    };

    // How long a quitting program waits for the holders' running handlers.
    static constexpr std::chrono::milliseconds settleLimit{2000};

    explicit AppState(Services services, QObject* parent = nullptr);
    // Closes the holders that were built.
    ~AppState() override;

    // Closes the holders (they emit nothing more) and waits, at most `limit`, for their
    // running handlers to end, so that what those write is handed to the store before it
    // closes. True when they all ended in time.
    QCoro::Task<bool> closeAndSettle(std::chrono::milliseconds limit);

    // Makes this object the `AppState` of `engine`'s QML.
    void attachTo(QQmlEngine& engine);
    static AppState* create(QQmlEngine* engine, QJSEngine*);

    ThemeCubit* themeCubit();
    OnboardingCubit* onboardingCubit();
    HomeBloc* homeBloc();
    ServersBloc* serversBloc();
    ServerListModel* servers();
    NetworkInfoBloc* networkInfoBloc();
    SpeedTestBloc* speedTestBloc();
    AccountActions* account() const { return _account; }
    SessionStore* session() const { return &_services.session; }
    BootstrapService* bootstrap() const { return &_services.bootstrap; }
    VpnConsent* consent() const { return _consent; }
    DeviceStatsReader* deviceStats() const { return _deviceStats; }
    ExternalLinks* links() const { return _links; }
    LocationConnectAction* locationConnect();
    ConsentGate* consentGate();

    // The state of one account screen, owned by `owner` (the screen) and dropped with it.
    Q_INVOKABLE DeviceListModel* createDeviceList(QObject* owner);
    // The locations panel's rows, owned by `owner` (the panel), with the panel's listener
    // that picks the default server when a catalogue load finishes.
    Q_INVOKABLE LocationListModel* createLocationList(QObject* owner);
    // The home screen's start, connect control and live readouts, each owned by `owner` (the
    // screen).
    Q_INVOKABLE HomeScreen* createHomeScreen(QObject* owner);
    Q_INVOKABLE ConnectControl* createConnectControl(QObject* owner);
    Q_INVOKABLE CpuReadout* createCpuReadout(QObject* owner);
    Q_INVOKABLE PublicAddressReadout* createPublicAddressReadout(QObject* owner);
    // The entry screens' own state, each owned by `owner` (the screen shown at
    // `location`) and dropped with it.
    Q_INVOKABLE StartDestination* createStartDestination(QObject* owner, const QString& location);
    Q_INVOKABLE BlockedGate* createBlockedGate(QObject* owner, const QString& location);
    Q_INVOKABLE AccountForm* createAccountForm(QObject* owner, const QString& location);
    Q_INVOKABLE VerifyEmailForm* createVerifyEmailForm(QObject* owner, const QString& location);
    Q_INVOKABLE ProfileSummary* createProfileSummary(QObject* owner);
    Q_INVOKABLE ProfileActions* createProfileActions(QObject* owner);
    Q_INVOKABLE ProfileEditor* createProfileEditor(QObject* owner);
    Q_INVOKABLE AccountDeletion* createAccountDeletion(QObject* owner);
    Q_INVOKABLE StartAtSignIn* createStartAtSignIn(QObject* owner);
    Q_INVOKABLE ConnectionSettings* createConnectionSettings(QObject* owner);
    // The toasts announced from now on, owned by `owner` (the toast host).
    Q_INVOKABLE ToastListModel* createToastList(QObject* owner);

private:
    void _closeHolders();
    QList<StateHolder*> _builtHolders() const;

    Services _services;
    AccountActions* _account;
    VpnConsent* _consent;
    DeviceStatsReader* _deviceStats;
    ExternalLinks* _links;
    ThemeCubit* _themeCubit = nullptr;
    OnboardingCubit* _onboardingCubit = nullptr;
    HomeBloc* _homeBloc = nullptr;
    ServersBloc* _serversBloc = nullptr;
    ServerListModel* _servers = nullptr;
    NetworkInfoBloc* _networkInfoBloc = nullptr;
    SpeedTestBloc* _speedTestBloc = nullptr;
    LocationConnectAction* _locationConnect = nullptr;
    ConsentGate* _consentGate = nullptr;
};
