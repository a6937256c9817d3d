#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

// The resolvers the system uses before a tunnel changes anything, so a name can still be
// looked up outside the tunnel later, when the tunnel's own resolvers cannot be reached.

// The `nameserver` addresses of a resolv.conf text, in order, without repeats, at most as
// many as the C library uses. Comments, unknown keywords and unreadable addresses are
// skipped; an IPv6 address keeps its scope ("fe80::1%eth0").
QList<QHostAddress> parseNameservers(const QByteArray& resolvConf);

// Whether these are only systemd-resolved's local stubs, which forward to the resolvers
// listed in resolved's own file.
bool isResolvedStubOnly(const QList<QHostAddress>& servers);

// Reads resolvConf, or resolvedConf instead when the first names only resolved's stubs.
QList<QHostAddress>
readSystemResolvers(const QString& resolvConf = QStringLiteral("/etc/resolv.conf"),
                    const QString& resolvedConf = QStringLiteral("/run/systemd/resolve/resolv.conf"));
