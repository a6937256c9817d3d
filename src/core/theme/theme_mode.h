#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace ThemeModes {
Q_NAMESPACE
QML_NAMED_ELEMENT(ThemeMode)

enum class Mode { System, Light, Dark };
Q_ENUM_NS(Mode)

// The stored name of a mode: "system", "light" or "dark".
QString name(Mode mode);
std::optional<Mode> fromName(const QString& name);
} // namespace ThemeModes

using ThemeMode = ThemeModes::Mode;
