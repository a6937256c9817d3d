#pragma once

#include "tunnel_options.h"

#include <QString>
#include <QStringList>
#include <variant>

struct DaemonOptions {
    QString socketPath;
    QString allowGroup = QStringLiteral("tessaro");
    TunnelOptions tunnel;
};

// Reads the command line (arguments[0] is the program). An error text, or the options.
// `defaultSocket` is the build's socket path.
std::variant<DaemonOptions, QString> parseDaemonOptions(const QStringList& arguments, const QString& defaultSocket);
