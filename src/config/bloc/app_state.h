#pragma once

#include "features/speed_test/presentation/bloc/speed_test_bloc.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AccountActions;
class AccountDeletion;
class AppRouter;
class AppServices;
class AppleAuthService;
class AuthService;
class BootstrapService;
class DeviceListModel;
class DeviceService;
class DeviceStats;
class DeviceStatsReader;
class ExternalLinks;
class GoogleAuthService;
class HomeBloc;
class NetworkInfoBloc;
class OnboardingCubit;
class ProfileActions;
class ProfileEditor;
class ProfileSummary;
class QJSEngine;
class QQmlEngine;
class ServerListModel;
class ServersBloc;
class SessionStore;
class UrlOpener;
class ThemeCubit;
class VpnConsent;
class VpnService;

// What the screens reach: the application's state holders, each built the first time it
// is read and kept for the run, and typed faces of the services the screens call. One
// per QML engine, owned by the root component; QML sees it as the singleton `AppState`.
class AppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The property types, complete for the meta-object code only.
    Q_MOC_INCLUDE("core/services/auth/account_actions.h")
    Q_MOC_INCLUDE("core/services/auth/session_store.h")
    Q_MOC_INCLUDE("core/services/bootstrap/bootstrap_service.h")
    Q_MOC_INCLUDE("core/services/device/device_stats_reader.h")
    Q_MOC_INCLUDE("core/services/vpn/vpn_consent.h")
    Q_MOC_INCLUDE("core/theme/theme_cubit.h")
    Q_MOC_INCLUDE("core/utils/external_links.h")
    Q_MOC_INCLUDE("features/home/presentation/bloc/home_bloc.h")
    Q_MOC_INCLUDE("features/network_info/presentation/bloc/network_info_bloc.h")
    Q_MOC_INCLUDE("features/onboarding/presentation/bloc/onboarding_cubit.h")
    Q_MOC_INCLUDE("features/profile/presentation/bloc/account_deletion.h")
    Q_MOC_INCLUDE("features/profile/presentation/bloc/profile_actions.h")
    Q_MOC_INCLUDE("features/profile/presentation/bloc/profile_editor.h")
    Q_MOC_INCLUDE("features/profile/presentation/models/device_list_model.h")
    Q_MOC_INCLUDE("features/profile/presentation/models/profile_summary.h")
    Q_MOC_INCLUDE("features/servers/presentation/bloc/servers_bloc.h")
    Q_MOC_INCLUDE("features/servers/presentation/models/server_list_model.h")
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

        // The services of `owner`.
        static Services of(AppServices& owner);
    };

    explicit AppState(Services services, QObject* parent = nullptr);
    // Closes the holders that were built.
    ~AppState() override;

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

    // The state of one account screen, owned by `owner` (the screen) and dropped with it.
    Q_INVOKABLE DeviceListModel* createDeviceList(QObject* owner);
    Q_INVOKABLE ProfileSummary* createProfileSummary(QObject* owner);
    Q_INVOKABLE ProfileActions* createProfileActions(QObject* owner);
    Q_INVOKABLE ProfileEditor* createProfileEditor(QObject* owner);
    Q_INVOKABLE AccountDeletion* createAccountDeletion(QObject* owner);

private:
    // Hands a screen's holder to its owner (the screen), out of QML's ownership.
    template <typename T>
    T* _ownedBy(T* holder);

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
};
