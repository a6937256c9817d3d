#pragma once

#include "core/services/vpn/vpn_stage.h"
#include "features/home/presentation/bloc/home_state.h"
#include "features/network_info/presentation/bloc/network_info_state.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The texts and tones of the connection readouts, from the states they follow.
class ConnectionFigures : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static inline const QString noFigure = QStringLiteral("—");

    using QObject::QObject;

    // The running time of the connected period, "00:00:00" when there is none.
    Q_INVOKABLE static QString timerText(const HomeState& state);
    // The stage as the chip names it; no stage reads as disconnected.
    Q_INVOKABLE static QString stageText(const HomeState& state);
    // The chip's tone: accent when up, warn while busy, danger after a failure or while
    // blocked, else neutral.
    Q_INVOKABLE static QString stageTone(const HomeState& state);
    // A transfer rate ("1.5 KB/s"), or the no-figure dash when the status has none.
    static QString rateText(std::optional<qint64> bytesPerSecond);
    Q_INVOKABLE static QString downloadText(const HomeState& state);
    Q_INVOKABLE static QString uploadText(const HomeState& state);

    // The public-address tile's two lines. A lookup that failed before any succeeded reads
    // "Unavailable"; a missing address is never shown as a made-up one.
    static QString addressText(const std::optional<NetworkInfoEntity>& info, bool failed);
    static QString addressDetail(const std::optional<NetworkInfoEntity>& info, bool failed);
};
