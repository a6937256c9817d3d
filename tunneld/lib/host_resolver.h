#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QString>
#include <optional>

// Resolves a DNS name to one address (IPv4 preferred, as most tunnel endpoints are), off the
// event loop. nullopt when the name does not resolve.
QCoro::Task<std::optional<QHostAddress>> resolveHost(QString name);
