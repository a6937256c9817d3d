#include "core/theme/screen_util.h"

#include <QQmlEngine>

ScreenUtil& ScreenUtil::instance()
{
    static ScreenUtil* util = new ScreenUtil;
    return *util;
}

ScreenUtil* ScreenUtil::create(QQmlEngine*, QJSEngine*)
{
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void ScreenUtil::setSize(double width, double height)
{
    // An empty size (a window not laid out yet) keeps the design ratios.
    if (width <= 0 || height <= 0)
        return;
    const QSizeF size(width, height);
    if (size == _size)
        return;
    _size = size;
    Q_EMIT changed();
}
