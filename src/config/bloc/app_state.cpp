/*
 * Hands the screens their state in two ways. Shared holders and models sit in one slot each, are
 * built on first read through lazily() and stay children of this object; the create functions make
 * a new object per call and give it to the screen that asked. Both draw on the same Services
 * references, and building one object can build the shared holders it needs. At the end
 * closeAndSettle() closes the holders and waits for them, before the destructor closes them again
 * and QObject deletes the children.
 */
#include "config/bloc/app_state.h"

#include "build_settings.h"
#include "config/routes/app_router.h"
#include "core/app/app_services.h"
#include "core/async/guarded.h"
#include "core/bloc/settle_within.h"
#include "core/helpers/toast_list_model.h"
#include "core/helpers/toast_notifications.h"
#include "core/services/auth/account_actions.h"
#include "core/services/auth/apple_auth_service.h"
#include "core/services/auth/auth_service.h"
#include "core/services/auth/google_auth_service.h"
#include "core/services/auth/session_store.h"
#include "core/services/bootstrap/bootstrap_service.h"
#include "core/services/desktop/tray_controller.h"
#include "core/services/device/device_service.h"
#include "core/services/device/device_stats.h"
#include "core/services/device/device_stats_reader.h"
#include "core/services/vpn/vpn_consent.h"
#include "core/services/vpn/vpn_service.h"
#include "core/theme/theme_cubit.h"
#include "core/utils/external_links.h"
#include "core/utils/logging.h"
#include "core/utils/url_opener.h"
#include "features/app_gate/presentation/blocked_gate.h"
#include "features/auth/presentation/forms/account_form.h"
#include "features/auth/presentation/forms/verify_email_form.h"
#include "features/home/presentation/bloc/home_bloc.h"
#include "features/home/presentation/bloc/home_screen.h"
#include "features/home/presentation/connect/connect_control.h"
#include "features/home/presentation/connect/consent_gate.h"
#include "features/home/presentation/models/default_server_listener.h"
#include "features/home/presentation/models/location_list_model.h"
#include "features/home/presentation/readouts/cpu_readout.h"
#include "features/home/presentation/readouts/public_address_readout.h"
#include "features/network_info/presentation/bloc/network_info_bloc.h"
#include "features/onboarding/presentation/bloc/onboarding_cubit.h"
#include "features/profile/presentation/bloc/account_deletion.h"
#include "features/profile/presentation/bloc/connection_settings.h"
#include "features/profile/presentation/bloc/profile_actions.h"
#include "features/profile/presentation/bloc/profile_editor.h"
#include "features/profile/presentation/bloc/start_at_sign_in.h"
#include "features/profile/presentation/models/device_list_model.h"
#include "features/profile/presentation/models/profile_summary.h"
#include "features/servers/presentation/actions/location_connect_action.h"
#include "features/servers/presentation/bloc/servers_bloc.h"
#include "features/servers/presentation/models/server_list_model.h"
#include "features/splash/presentation/start_destination.h"
#include "tessaro/clock.h"

#include <QQmlEngine>

#include <utility>

namespace {
// The engine property through which the QML singleton finds its engine's AppState.
constexpr const char* kEngineProperty = "tessaroAppState";

// Builds a holder the first time it is asked for and hands out that one afterwards.
template <typename T, typename Make>
T* lazily(T*& slot, Make make)
{
    // The slot is filled only once make() has returned, so a constructor that throws leaves it
    // null and the next read tries again.
    if (!slot)
        slot = make();
    return slot;
}

// A screen's own holder: owned by the screen (the C++ side deletes it with its owner).
template <typename T>
T* ownedBy(T* holder)
{
    QQmlEngine::setObjectOwnership(holder, QQmlEngine::CppOwnership);
    return holder;
}
} // namespace

const Clock& AppState::Services::defaultClock()
{
    // Defined here because the header only forward-declares Clock.
    return Clock::system();
}

AppState::Services AppState::Services::of(AppServices& owner)
{
    // speedTest and clock are not named, so they keep the defaults from the header. The tray is
    // asked only when the owner has a desktop, as && stops at the first false.
    return Services{
        .vpn = owner.get<VpnService>(),
        .auth = owner.get<AuthService>(),
        .session = owner.get<SessionStore>(),
        .devices = owner.get<DeviceService>(),
        .stats = owner.get<DeviceStats>(),
        .bootstrap = owner.get<BootstrapService>(),
        .google = owner.get<GoogleAuthService>(),
        .apple = owner.get<AppleAuthService>(),
        .opener = owner.get<UrlOpener>(),
        .router = AppRouter::routes(),
        .trayAvailable = owner.hasDesktop() && owner.tray().isAvailable(),
    };
}

// _services is declared first and so initialised first; the members after it read from it, not
// from the moved parameter. Keep that order in the header.
AppState::AppState(Services services, QObject* parent)
    : QObject(parent), _services(std::move(services)),
      _account(new AccountActions(
          {_services.auth, _services.devices, _services.session, _services.vpn, _services.google, _services.apple},
          this)),
      _consent(new VpnConsent(this)), _deviceStats(new DeviceStatsReader(_services.stats, this)),
      _links(new ExternalLinks(_services.opener, BuildSettings::developmentBuild, this))
{
}

AppState::~AppState()
{
    // The holders are children of this object and are deleted only after this body, so they can
    // still be closed here. After closeAndSettle() they are closed a second time, which close()
    // has to accept.
    _closeHolders();
}

void AppState::_closeHolders()
{
    // First, so that the holders' last state changes wake no pending reconnect.
    delete std::exchange(_locationConnect, nullptr);
    // The slot above is already null on a second run, where the delete does nothing.
    for (StateHolder* holder : _builtHolders())
        holder->close();
}

QList<StateHolder*> AppState::_builtHolders() const
{
    QList<StateHolder*> built;
    // A new holder has to be added here too, or it is neither closed nor waited for at quit. The
    // list also sets the closing order, theme first and speed test last. The element type is
    // spelled out because the pointers differ in type.
    for (StateHolder* holder : std::initializer_list<StateHolder*>{_themeCubit, _onboardingCubit, _homeBloc,
                                                                   _serversBloc, _networkInfoBloc, _speedTestBloc}) {
        // Skips holders nobody has read; quitting must not build them.
        if (holder)
            built.append(holder);
    }
    return built;
}

QCoro::Task<bool> AppState::closeAndSettle(std::chrono::milliseconds limit)
{
    // Closing comes first, so the wait covers only handlers that are already running. With a limit
    // of 2000 ms, handlers done after 500 ms give true, and one still running at 2000 ms gives
    // false.
    _closeHolders();
    co_return co_await guarded(this, settleWithin(_builtHolders(), limit));
}

void AppState::attachTo(QQmlEngine& engine)
{
    // Has to happen before the engine's QML first reads AppState, because create() looks the
    // property up at that moment. The engine gets a plain pointer, not ownership.
    engine.setProperty(kEngineProperty, QVariant::fromValue(this));
}

AppState* AppState::create(QQmlEngine* engine, QJSEngine*)
{
    // Null both when the property was never set and when it holds another type.
    auto* state = engine->property(kEngineProperty).value<AppState*>();
    if (!state) {
        qCCritical(lcUi) << "UI: AppState read from an engine that has none";
        return nullptr;
    }
    // The engine would otherwise take over the singleton and delete an object that belongs to the
    // root component.
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    return state;
}

ThemeCubit* AppState::themeCubit()
{
    return lazily(_themeCubit, [this] { return new ThemeCubit(this); });
}

OnboardingCubit* AppState::onboardingCubit()
{
    return lazily(_onboardingCubit, [this] { return new OnboardingCubit(this); });
}

HomeBloc* AppState::homeBloc()
{
    return lazily(_homeBloc, [this] { return new HomeBloc(_services.vpn, this); });
}

ServersBloc* AppState::serversBloc()
{
    return lazily(_serversBloc, [this] { return new ServersBloc(this); });
}

ServerListModel* AppState::servers()
{
    return lazily(_servers, [this] {
        auto* model = new ServerListModel(this);
        ServersBloc* bloc = serversBloc();
        // With the model as context, the connection ends when the model goes.
        connect(bloc, &StateHolder::stateChanged, model, [model, bloc] { model->follow(bloc->state()); });
        // The signal reports only later changes, so the state the bloc already has is taken over
        // once by hand.
        model->follow(bloc->state());
        return model;
    });
}

NetworkInfoBloc* AppState::networkInfoBloc()
{
    return lazily(_networkInfoBloc, [this] { return new NetworkInfoBloc(this); });
}

SpeedTestBloc* AppState::speedTestBloc()
{
    return lazily(_speedTestBloc, [this] { return new SpeedTestBloc(_services.speedTest, this); });
}

DeviceListModel* AppState::createDeviceList(QObject* owner)
{
    // Unlike the lazily built holders, each call makes a new object. Without an owner it becomes a
    // child of AppState and lives as long as that does; the other create functions do the same.
    return ownedBy(
        new DeviceListModel({_services.devices, _services.session, *_account, _services.router}, owner ? owner : this));
}

LocationConnectAction* AppState::locationConnect()
{
    // Builds the servers and home blocs if nobody has read them yet. The result is no StateHolder,
    // so _closeHolders() handles it separately.
    return lazily(_locationConnect,
                  [this] { return new LocationConnectAction(*serversBloc(), *homeBloc(), _services.clock, {}, this); });
}

ConsentGate* AppState::consentGate()
{
    return lazily(_consentGate, [this] {
        // The function asks the consent object on each call, so an acceptance given after the gate
        // was built counts too.
        return new ConsentGate([consent = _consent] { return consent->isAccepted(); }, *homeBloc(), *serversBloc(),
                               *locationConnect(), this);
    });
}

LocationListModel* AppState::createLocationList(QObject* owner)
{
    auto* model = ownedBy(new LocationListModel(*serversBloc(), owner ? owner : this));
    // Its parent is the model, so it goes with the model and no pointer to it is kept.
    new DefaultServerListener(*serversBloc(), model);
    return model;
}

ProfileSummary* AppState::createProfileSummary(QObject* owner)
{
    return ownedBy(new ProfileSummary(_services.session, owner ? owner : this));
}

ProfileActions* AppState::createProfileActions(QObject* owner)
{
    return ownedBy(
        new ProfileActions({*_account, _services.auth, _services.session, _services.router}, owner ? owner : this));
}

StartAtSignIn* AppState::createStartAtSignIn(QObject* owner)
{
    // trayAvailable is the value found when Services was filled; it is not asked again here.
    return ownedBy(new StartAtSignIn(AutostartEntry(), _services.trayAvailable, owner ? owner : this));
}

ConnectionSettings* AppState::createConnectionSettings(QObject* owner)
{
    return ownedBy(new ConnectionSettings(_services.vpn.engine(), owner ? owner : this));
}

ProfileEditor* AppState::createProfileEditor(QObject* owner)
{
    return ownedBy(new ProfileEditor({_services.auth, _services.session, _services.router}, owner ? owner : this));
}

AccountDeletion* AppState::createAccountDeletion(QObject* owner)
{
    return ownedBy(new AccountDeletion(*_account, _services.router, owner ? owner : this));
}

HomeScreen* AppState::createHomeScreen(QObject* owner)
{
    return ownedBy(new HomeScreen(*homeBloc(), *serversBloc(), owner ? owner : this));
}

ToastListModel* AppState::createToastList(QObject* owner)
{
    return ownedBy(new ToastListModel(ToastNotifications::instance(), _services.clock, {}, owner ? owner : this));
}

ConnectControl* AppState::createConnectControl(QObject* owner)
{
    // The gate is the shared one, so every connect control goes through the same consent check.
    // Building it also builds the location connect action.
    return ownedBy(new ConnectControl(*homeBloc(), *serversBloc(), *consentGate(), owner ? owner : this));
}

CpuReadout* AppState::createCpuReadout(QObject* owner)
{
    return ownedBy(new CpuReadout(_services.stats, CpuReadout::defaultInterval, owner ? owner : this));
}

PublicAddressReadout* AppState::createPublicAddressReadout(QObject* owner)
{
    return ownedBy(new PublicAddressReadout(*homeBloc(), *networkInfoBloc(), {}, owner ? owner : this));
}

StartDestination* AppState::createStartDestination(QObject* owner, const QString& location)
{
    // The location is fixed in the route at creation, so a screen at another location needs its
    // own object. This holds for the gate and the forms below as well.
    return ownedBy(new StartDestination(*onboardingCubit(), _services.session, PageRoute(AppRouter::routes(), location),
                                        owner ? owner : this));
}

BlockedGate* AppState::createBlockedGate(QObject* owner, const QString& location)
{
    // The gate takes the location twice, as plain text and inside the route.
    return ownedBy(new BlockedGate(_services.bootstrap, *_links, location, PageRoute(AppRouter::routes(), location),
                                   owner ? owner : this));
}

AccountForm* AppState::createAccountForm(QObject* owner, const QString& location)
{
    return ownedBy(new AccountForm(_services.auth, PageRoute(AppRouter::routes(), location), owner ? owner : this));
}

VerifyEmailForm* AppState::createVerifyEmailForm(QObject* owner, const QString& location)
{
    // The address text is read from the session once, here, and handed over with the route.
    return ownedBy(new VerifyEmailForm(_services.auth, PageRoute(AppRouter::routes(), location),
                                       _services.session.emailText(), std::chrono::seconds(1), owner ? owner : this));
}
