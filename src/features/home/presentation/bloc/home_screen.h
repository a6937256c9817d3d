#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class HomeBloc;
class ServersBloc;

// The home screen's own holder, made with the screen. Making it is the screen's start,
// once per screen built: it loads the catalogue when no location is chosen yet, and reads
// the tunnel's state afresh and follows it. Dropped with the screen.
class HomeScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home screen's holder is made by AppState.createHomeScreen")
public:
    HomeScreen(HomeBloc& home, ServersBloc& servers, QObject* parent = nullptr);
};
