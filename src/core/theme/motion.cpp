/*
 * Keeps the process-wide motion state: the reduced flag starts from the desktop's preference, and
 * the setters signal only real changes. Both share one signal because `active` depends on both.
 */
#include "core/theme/motion.h"

#include <QApplication>
#include <QQmlEngine>

Motion::Motion() : _reduced(desktopPrefersReducedMotion())
{
}

Motion& Motion::instance()
{
    static Motion* motion = new Motion;
    return *motion;
}

Motion* Motion::create(QQmlEngine*, QJSEngine*)
{
    // The engine must not delete an object that C++ also reaches through instance().
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void Motion::setReduced(bool value)
{
    if (_reduced == value)
        return;
    _reduced = value;
    Q_EMIT changed();
}

void Motion::setWindowShown(bool value)
{
    if (_windowShown == value)
        return;
    _windowShown = value;
    Q_EMIT changed();
}

bool Motion::desktopPrefersReducedMotion()
{
#ifdef Q_OS_WIN
    // "Animate controls and elements inside windows" off turns the general UI effects off.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return !QApplication::isEffectEnabled(Qt::UI_General);
#endif
    // An unset or non-numeric variable reads as 0, so motion stays on.
    return qEnvironmentVariableIntValue("TESSARO_REDUCED_MOTION") == 1;
}
