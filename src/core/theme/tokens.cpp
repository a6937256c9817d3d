/*
 * Scales design sizes by the current screen ratios and passes on ScreenUtil's change signal, so
 * QML bindings read the tokens again.
 */
#include "core/theme/tokens.h"

#include "core/theme/screen_util.h"

#include <QQmlEngine>

Tokens::Tokens()
{
    connect(&ScreenUtil::instance(), &ScreenUtil::changed, this, &Tokens::changed);
}

Tokens& Tokens::instance()
{
    static Tokens* tokens = new Tokens;
    return *tokens;
}

Tokens* Tokens::create(QQmlEngine*, QJSEngine*)
{
    // Without this the QML engine could take ownership and delete the shared object.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

double Tokens::space(double value)
{
    return value * ScreenUtil::instance().widthRatio();
}
double Tokens::radius(double value)
{
    return value * ScreenUtil::instance().radiusScale();
}
