#pragma once

#include <QByteArray>
#include <QList>

// Reads a datagram of the kernel's routing socket (link and route notifications) and
// tells which interfaces the changes concern: 0 stands for a change bound to no single
// interface (a route without an output device, or notifications lost to an overflow).
// Wireless-extension notices (scans and the like, sent as link messages) and anything
// that is not a link or route change are left out. Malformed input yields what was read
// before the fault.
QList<int> changedInterfaces(const QByteArray& datagram);
