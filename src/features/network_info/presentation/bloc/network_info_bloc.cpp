/*
 * Runs lookups and publishes their progress as Loading, then Success or Error.
 */
#include "features/network_info/presentation/bloc/network_info_bloc.h"

#include "core/app/service_locator.h"
#include "core/async/guarded.h"
#include "features/network_info/domain/usecases/get_network_info_usecase.h"

NetworkInfoBloc::NetworkInfoBloc(QObject* parent) : Bloc(NetworkInfoState(), parent)
{
    on<GetNetworkInfo>(&NetworkInfoBloc::_onGetNetworkInfo);
}

QCoro::Task<> NetworkInfoBloc::_onGetNetworkInfo(GetNetworkInfo)
{
    // Each lookup takes its own number: if 2 starts while 1 is waiting, the counter reads 2 and
    // the answer to 1 is dropped.
    const quint64 request = ++_requestCounter;
    // No entity is passed here or on failure, so the last address stays in the state meanwhile.
    emitState(state().copyWith(Status::Loading));
    const auto result = co_await guarded(this, sl.get<GetNetworkInfoUseCase>()(NoParams{}));
    if (request != _requestCounter)
        co_return; // a newer lookup has started: this answer is stale
    if (result.isFailure())
        emitState(state().copyWith(Status::Error, result.failure().message()));
    else
        emitState(state().copyWith(Status::Success, {}, result.value()));
}
