#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Whether anything may animate. Nothing animates while the desktop asks for reduced
// motion, nor while the window is hidden or minimised: a program sitting in the tray draws
// nothing and runs no animation clock.
class Motion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduced READ reduced NOTIFY changed)
    Q_PROPERTY(bool windowShown READ windowShown NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
public:
    static Motion& instance();
    static Motion* create(QQmlEngine*, QJSEngine*);

    bool reduced() const { return _reduced; }
    bool windowShown() const { return _windowShown; }
    bool active() const { return _windowShown && !_reduced; }
    // Duration to use for an animation of `ms`: 0 under reduced motion.
    Q_INVOKABLE int duration(int ms) const { return _reduced ? 0 : ms; }

    void setReduced(bool value);
    void setWindowShown(bool value);

    // The desktop's own setting: the system's UI-effects switch where the platform has one,
    // else TESSARO_REDUCED_MOTION=1 in the environment.
    static bool desktopPrefersReducedMotion();

signals:
    void changed();

private:
    Motion();
    bool _reduced = false;
    bool _windowShown = true;
};
