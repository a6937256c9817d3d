/*
 * Turns a mode into its stored name and back through a single table, the switch in name, so the
 * two directions cannot drift apart.
 */
#include "core/theme/theme_mode.h"

namespace ThemeModes {

QString name(Mode mode)
{
    switch (mode) {
    case Mode::System: return QStringLiteral("system");
    case Mode::Light: return QStringLiteral("light");
    case Mode::Dark: return QStringLiteral("dark");
    }
    return QStringLiteral("dark");
}

std::optional<Mode> fromName(const QString& text)
{
    // The match is exact, so "Dark" gives nullopt.
    for (Mode m : {Mode::System, Mode::Light, Mode::Dark})
        if (text == name(m))
            return m;
    return std::nullopt;
}

} // namespace ThemeModes
