#pragma once

#include "core/bloc/bloc.h"
#include "features/network_info/presentation/bloc/network_info_state.h"

#include <QtQml/qqmlregistration.h>

struct GetNetworkInfo {};

// Looks up what the internet sees of the connection. Lookups may overlap; only the
// newest one decides the state, whatever order the answers arrive in.
class NetworkInfoBloc : public Bloc<NetworkInfoState, GetNetworkInfo> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("NetworkInfoBloc is created by the application")
    Q_PROPERTY(NetworkInfoState state READ state NOTIFY stateChanged)

public:
    explicit NetworkInfoBloc(QObject* parent = nullptr);

    Q_INVOKABLE void getNetworkInfo() { add(GetNetworkInfo{}); }

private:
    QCoro::Task<> _onGetNetworkInfo(GetNetworkInfo event);

    quint64 _requestCounter = 0;
};
