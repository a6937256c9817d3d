/*
 * Carries the figures and statuses of a run as a plain value that is replaced, not edited: the
 * bloc chains the with-functions on the current state and emits the copy. The overall status, the
 * two phase statuses and the figures are set independently of each other. Values stay until they
 * are overwritten, so a new run has to begin from a default-constructed state. Absent figures read
 * as 0 in QML and are told apart by their has-flags.
 */
#pragma once

#include "core/utils/status.h"
#include "features/speed_test/domain/entities/speed_result.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// A speed-test run as the screen sees it, compared by value.
class SpeedTestState {
    Q_GADGET
    QML_VALUE_TYPE(speedTestState)
    Q_PROPERTY(QString message READ messageText CONSTANT)
    Q_PROPERTY(StatusNs::Status status MEMBER status CONSTANT)
    Q_PROPERTY(StatusNs::Status downloadStatus MEMBER downloadStatus CONSTANT)
    Q_PROPERTY(StatusNs::Status uploadStatus MEMBER uploadStatus CONSTANT)
    Q_PROPERTY(bool hasSpeed READ hasSpeed CONSTANT)
    Q_PROPERTY(double speedRate READ speedRate CONSTANT)
    Q_PROPERTY(bool hasDownloadSpeed READ hasDownloadSpeed CONSTANT)
    Q_PROPERTY(double downloadRate READ downloadRate CONSTANT)
    Q_PROPERTY(bool hasUploadSpeed READ hasUploadSpeed CONSTANT)
    Q_PROPERTY(double uploadRate READ uploadRate CONSTANT)
    Q_PROPERTY(bool hasPing READ hasPing CONSTANT)
    Q_PROPERTY(int ping READ pingValue CONSTANT)
    Q_PROPERTY(bool testing READ testing CONSTANT)

public:
    std::optional<QString> message;
    Status status = Status::Initial;
    Status downloadStatus = Status::Initial;
    Status uploadStatus = Status::Initial;
    // The latest figure of either phase, for a display that shows one speed at a time.
    std::optional<SpeedResult> speed;
    std::optional<SpeedResult> downloadSpeed;
    std::optional<SpeedResult> uploadSpeed;
    std::optional<int> ping;

    bool operator==(const SpeedTestState&) const = default;

    // Builder-style copies: each keeps every other field.
    SpeedTestState withMessage(QString v) const
    {
        auto s = *this;
        s.message = std::move(v);
        return s;
    }
    // Leaves the message alone, so the text of an earlier failure stays until it is replaced or
    // the state is started afresh.
    SpeedTestState withStatus(Status v) const
    {
        auto s = *this;
        s.status = v;
        return s;
    }
    SpeedTestState withDownloadStatus(Status v) const
    {
        auto s = *this;
        s.downloadStatus = v;
        return s;
    }
    SpeedTestState withUploadStatus(Status v) const
    {
        auto s = *this;
        s.uploadStatus = v;
        return s;
    }
    // Sets the current speed along with the download's own. 20,000,000 bytes in 2,000,000
    // microseconds give 80 Mbit/s in both; a later upload report replaces only `speed`, and
    // downloadSpeed stays 80.
    SpeedTestState withDownload(SpeedResult v) const
    {
        auto s = *this;
        s.speed = v;
        s.downloadSpeed = v;
        return s;
    }
    // Overwrites the current speed as well, so the single display moves on from the download to
    // the upload.
    SpeedTestState withUpload(SpeedResult v) const
    {
        auto s = *this;
        s.speed = v;
        s.uploadSpeed = v;
        return s;
    }
    // Having a ping is what makes testing() false after a successful run, so it belongs at the
    // very end of one.
    SpeedTestState withPing(int v) const
    {
        auto s = *this;
        s.ping = v;
        return s;
    }

    QString messageText() const { return message.value_or(QString()); }
    bool hasSpeed() const { return speed.has_value(); }
    // 0 stands for no figure as well as for a measured zero; hasSpeed tells them apart.
    double speedRate() const { return speed ? speed->rate : 0; }
    bool hasDownloadSpeed() const { return downloadSpeed.has_value(); }
    double downloadRate() const { return downloadSpeed ? downloadSpeed->rate : 0; }
    bool hasUploadSpeed() const { return uploadSpeed.has_value(); }
    double uploadRate() const { return uploadSpeed ? uploadSpeed->rate : 0; }
    bool hasPing() const { return ping.has_value(); }
    int pingValue() const { return ping.value_or(0); }
    // A run is under way as far as the screen can tell: started, not failed, no round trip yet.
    bool testing() const
    {
        // Success does not end the run here, because the bloc already sets it at the download's
        // progress reports. The ping is the end mark, and one left over from an earlier run would
        // make this false from the start.
        return status != Status::Initial && status != Status::Error && status != Status::Failure && !ping;
    }
};
