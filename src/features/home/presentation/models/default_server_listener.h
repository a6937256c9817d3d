#pragma once

#include "core/utils/status.h"

#include <QObject>

class ServersBloc;

// The locations panel's listener on the servers state: when a catalogue load finishes
// (loading to success) and nothing is selected, it asks for the default server. It is
// the only trigger of the default-server rule, so it lives exactly as long as the panel.
class DefaultServerListener : public QObject {
    Q_OBJECT
public:
    explicit DefaultServerListener(ServersBloc& bloc, QObject* parent = nullptr);

private:
    void _onStateChanged();

    ServersBloc& _bloc;
    Status _previousStatus;
};
