/*
 * Fills the registry `sl` with the data layer: the API client, data sources, repositories and use
 * cases. The client and the local data sources are built during the call; the others are built by
 * the first sl.get() for their type and then shared. The order of the lazy lines therefore does
 * not decide when those objects are built.
 */
#include "config/service_locator.h"

#include "core/network/api_client.h"
#include "features/network_info/data/datasources/network_info_remote_datasource_impl.h"
#include "features/network_info/data/repositories/network_info_repositories_impl.h"
#include "features/network_info/domain/usecases/get_network_info_usecase.h"
#include "features/onboarding/data/datasources/onboarding_local_datasource_impl.h"
#include "features/onboarding/data/repositories/onboarding_repositories_impl.h"
#include "features/onboarding/domain/usecases/already_onboarded_usecase.h"
#include "features/onboarding/domain/usecases/user_onboarded_usecase.h"
#include "features/servers/data/datasources/servers_local_datasource_impl.h"
#include "features/servers/data/datasources/servers_remote_datasource_impl.h"
#include "features/servers/data/repositories/servers_repositories_impl.h"
#include "features/servers/domain/usecases/get_connected_server_usecase.h"
#include "features/servers/domain/usecases/get_recommended_server_usecase.h"
#include "features/servers/domain/usecases/get_vpn_servers_usecase.h"
#include "features/servers/domain/usecases/save_connected_server_usecase.h"
#include "features/speed_test/data/datasources/speed_test_remote_datasource_impl.h"
#include "features/speed_test/data/repositories/speed_test_repositories_impl.h"
#include "features/speed_test/domain/usecases/get_ping_usecase.h"

namespace {
// Impl needs a default constructor and must convert to Interface. Lookups must name Interface,
// since the registry is keyed by the exact type; asking for Impl throws std::logic_error when the
// two differ.
template <typename Interface, typename Impl>
void lazy()
{
    // The factory's result becomes a shared_ptr to Interface before the registry erases its type,
    // so the cast back in get() matches.
    sl.registerLazySingleton<Interface>([] { return std::make_shared<Impl>(); });
}
} // namespace

void initServiceLocator()
{
    // A second call starts from an empty registry and new objects; references taken from get()
    // before it must not be relied on afterwards.
    sl.reset();
    // 1  ApiClient, eager: fully constructed with its settings and interceptors.
    sl.registerSingleton<ApiClient>(std::make_shared<ApiClient>());
    // 2-4  remote data sources, lazy.
    lazy<NetworkInfoRemoteDatasource, NetworkInfoRemoteDatasourceImpl>();
    lazy<ServersRemoteDatasource, ServersRemoteDatasourceImpl>();
    lazy<SpeedTestRemoteDatasource, SpeedTestRemoteDatasourceImpl>();
    // 5-6  local data sources, eager.
    sl.registerSingleton<OnboardingLocalDatasource>(std::make_shared<OnboardingLocalDatasourceImpl>());
    // The explicit template argument makes the interface the key; deduced from the pointer, it
    // would be the implementation type.
    sl.registerSingleton<ServersLocalDatasource>(std::make_shared<ServersLocalDatasourceImpl>());
    // 7-10 repositories, lazy.
    lazy<OnboardingRepositories, OnboardingRepositoriesImpl>();
    lazy<NetworkInfoRepositories, NetworkInfoRepositoriesImpl>();
    lazy<ServersRepositories, ServersRepositoriesImpl>();
    lazy<SpeedTestRepositories, SpeedTestRepositoriesImpl>();
    // 11-18 use cases, lazy.
    lazy<AlreadyOnboardedUseCase, AlreadyOnboardedUseCase>();
    // Use cases have no separate interface here, so each class is both key and built type.
    lazy<UserOnboardedUseCase, UserOnboardedUseCase>();
    lazy<GetVpnServersUseCase, GetVpnServersUseCase>();
    lazy<GetRecommendedServerUseCase, GetRecommendedServerUseCase>();
    lazy<GetConnectedServerUseCase, GetConnectedServerUseCase>();
    lazy<SaveConnectedServerUseCase, SaveConnectedServerUseCase>();
    lazy<GetNetworkInfoUseCase, GetNetworkInfoUseCase>();
    lazy<GetPingUseCase, GetPingUseCase>();
}
