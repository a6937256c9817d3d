#include "core/theme/box_decoration.h"

#include <QtMath>

double BoxShadow::extent() const
{
    // A Gaussian blur of radius r reaches about 2 r (its sigma is about r / 2 + 0.5, three sigma).
    return qMax(0.0, spread) + blur * 1.75 + 1 + qMax(qAbs(offset.x()), qAbs(offset.y()));
}

double BoxDecoration::shadowExtent() const
{
    double e = 0;
    for (const BoxShadow& s : shadows)
        e = qMax(e, s.extent());
    return qCeil(e);
}
