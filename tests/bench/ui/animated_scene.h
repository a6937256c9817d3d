#pragma once

#include "orbit_probe.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStringList>

// What the two animated-scene benchmarks share: the backend forced from the command line,
// the turning 320 px orbit placed in the middle of a window, and the measuring time.

// `--backend software` or `--backend opengl`; anything else leaves the choice open.
// Returns the name of the forced backend, or an empty text.
inline QString forceBackend(const QStringList& arguments)
{
    const QString name = arguments.value(arguments.indexOf(QStringLiteral("--backend")) + 1);
    if (name == QLatin1String("software"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    else if (name == QLatin1String("opengl"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    else
        return {};
    return name;
}

// The orbit, turning once a minute while `running` (a QML expression) holds, centred over
// `parent`. `imports` adds the modules that the expression needs.
inline QQuickItem* addTurningOrbit(QQmlEngine& engine, QQuickItem* parent, const QByteArray& imports,
                                   const QByteArray& running)
{
    qmlRegisterType<OrbitProbe>("Bench", 1, 0, "OrbitProbe");
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Bench\n" + imports
                          + "\n"
                            "OrbitProbe {\n"
                            "  width: 320; height: 320\n"
                            "  NumberAnimation on spin { from: 0; to: 360; duration: 60000;"
                            "    loops: Animation.Infinite; running: "
                          + running
                          + " }\n"
                            "}\n",
                      // A local address: the component is then ready at once.
                      QUrl(QStringLiteral("file:///bench/orbit.qml")));
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item)
        qFatal("orbit scene: %s", qPrintable(component.errorString()));
    item->setParentItem(parent);
    item->setPosition(QPointF((parent->width() - item->width()) / 2, (parent->height() - item->height()) / 2));
    return item;
}

// Seconds measured after the scene has settled (BENCH_SECONDS, default 10).
inline int benchSeconds()
{
    const int s = qEnvironmentVariableIntValue("BENCH_SECONDS");
    return s > 0 ? s : 10;
}
