/*
 * Offers fixed design sizes to QML as properties that are computed on each read. Nothing is
 * cached: a getter passes its base number to space or radius, which multiply it by the ratio in
 * force. The one changed signal serves all the properties, so a new ratio makes the bindings on
 * them evaluate again.
 */
#pragma once

#include <QMarginsF>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Spacing, padding and radius tokens, scaled by the screen-scaling ratios.
class Tokens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double gap2 READ gap2 NOTIFY changed)
    Q_PROPERTY(double gap4 READ gap4 NOTIFY changed)
    Q_PROPERTY(double gap6 READ gap6 NOTIFY changed)
    Q_PROPERTY(double gap8 READ gap8 NOTIFY changed)
    Q_PROPERTY(double gap10 READ gap10 NOTIFY changed)
    Q_PROPERTY(double gap12 READ gap12 NOTIFY changed)
    Q_PROPERTY(double gap14 READ gap14 NOTIFY changed)
    Q_PROPERTY(double gap16 READ gap16 NOTIFY changed)
    Q_PROPERTY(double gap20 READ gap20 NOTIFY changed)
    Q_PROPERTY(double gap24 READ gap24 NOTIFY changed)
    Q_PROPERTY(double gap28 READ gap28 NOTIFY changed)
    Q_PROPERTY(double padding16 READ padding16 NOTIFY changed)
    Q_PROPERTY(double padding24 READ padding24 NOTIFY changed)
    Q_PROPERTY(double paddingH16 READ padding16 NOTIFY changed)
    Q_PROPERTY(double radiusCard READ radiusCard NOTIFY changed)
    Q_PROPERTY(double radiusTile READ radiusTile NOTIFY changed)
public:
    static Tokens& instance();
    // QML calls this to get its singleton; it hands back the same object as instance, so C++ and
    // QML share one source of change signals.
    static Tokens* create(QQmlEngine*, QJSEngine*);

    // With a width ratio of 1.5 this gives 3.
    double gap2() const { return space(2); }
    double gap4() const { return space(4); }
    double gap6() const { return space(6); }
    double gap8() const { return space(8); }
    double gap10() const { return space(10); }
    double gap12() const { return space(12); }
    double gap14() const { return space(14); }
    double gap16() const { return space(16); }
    double gap20() const { return space(20); }
    double gap24() const { return space(24); }
    double gap28() const { return space(28); }
    double padding16() const { return space(16); }
    double padding24() const { return space(24); }
    // Radii follow the radius scale, not the width ratio: 20 at a scale of 0.5 gives 10.
    double radiusCard() const { return radius(20); }
    double radiusTile() const { return radius(16); }

    static double space(double value);
    static double radius(double value);

signals:
    void changed();

private:
    // Private, so QML has to obtain the object through create.
    Tokens();
};
