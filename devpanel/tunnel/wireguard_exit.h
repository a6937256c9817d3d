#pragma once

#include "tunnel/exit_interface.h"

#include <QStringList>

// A real WireGuard device, driven through `wg` started with an argument vector (never a
// shell). Needs the rights to change the device (root).
class WireGuardExit final : public ExitInterface {
public:
    explicit WireGuardExit(QString interfaceName, QString wgProgram = QStringLiteral("wg"), int timeoutMs = 5000);

    static bool isValidInterfaceName(const QString& name);
    // Reads the output of `wg show <if> transfer`; malformed lines are skipped.
    static QHash<QString, PeerCounters> parseTransfer(const QByteArray& output);

    QString publicKey(QString* error) override;
    bool addPeer(const QString& publicKey, const QString& address, QString* error) override;
    bool removePeer(const QString& publicKey, QString* error) override;
    std::optional<QHash<QString, PeerCounters>> transfer(QString* error) override;

private:
    QString _interface;
    QString _wg;
    int _timeoutMs;
    std::optional<QByteArray> run(const QStringList& arguments, QString* error);
};
