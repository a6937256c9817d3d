/*
 * Checks a name for length, reserved names, a leading dash and characters, in that order.
 */
#include "interface_name.h"

bool isValidInterfaceName(const QString& name)
{
    if (name.isEmpty() || name.size() > 15 || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.front() == QLatin1Char('-'))
        return false;
    for (const QChar c : name) {
        // Compared as plain ASCII ranges, so letters and digits of other scripts fail.
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
            || u == '=' || u == '+' || u == '.' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}
