#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a normal end of the event loop, so the panel closes its
// file and listeners the regular way when a terminal or a script stops it.
class StopSignals final : public QObject {
public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

private:
    QSocketNotifier* _notifier = nullptr;
};
