/*
 * Tests the thresholds from the highest down, so 85 stops at "danger" and 84 falls through to
 * "warn".
 */
#include "features/servers/presentation/models/load_tone.h"

QString loadTone(int loadPercent)
{
    if (loadPercent >= 85)
        return QStringLiteral("danger");
    if (loadPercent >= 60)
        return QStringLiteral("warn");
    return QStringLiteral("accent");
}
