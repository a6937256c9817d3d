/*
 * Takes the client to its home screen and presses keys there, all through the bridge. openHome()
 * is a chain in which each step needs the one before: splash, login, signed-in state, route,
 * usable button, finished transition. The functions hand back the bridge's own answer, so the
 * first one that is not "ok" reaches the caller with its reason.
 */
#include "home_steps.h"

#include <QJsonArray>

namespace HomeSteps {

QJsonObject openHome(BridgeClient& bridge)
{
    QJsonObject answer = bridge.waitFor(QStringLiteral("page:splash"));
    if (!answer.value(QStringLiteral("ok")).toBool())
        return answer;
    answer = bridge.invokeSingleton(QStringLiteral("AppState"), QStringLiteral("account.login"),
                                    {QStringLiteral("demo@tessaro.test"), QStringLiteral("tessaro-demo")});
    if (!answer.value(QStringLiteral("ok")).toBool())
        return answer;
    // A successful login call is not yet a signed-in session, so the state itself is awaited
    // before routing.
    answer = bridge.waitForSingleton(QStringLiteral("AppState"), QStringLiteral("session.loggedIn"), true);
    if (!answer.value(QStringLiteral("ok")).toBool())
        return answer;
    answer = bridge.invokeSingleton(QStringLiteral("Router"), QStringLiteral("go"), {QStringLiteral("/home")});
    if (!answer.value(QStringLiteral("ok")).toBool())
        return answer;
    answer = bridge.waitForValue(connectButton, QStringLiteral("canTap"), true);
    if (!answer.value(QStringLiteral("ok")).toBool())
        return answer;
    // The page has finished coming in: a press during the router's transition is not the
    // page's.
    return bridge.waitForValue(QStringLiteral("*[objectName=routerView]"), QStringLiteral("busy"), false);
}

QJsonObject pressKey(BridgeClient& bridge, const QString& key)
{
    return bridge.request({{"cmd", "keys"}, {"keys", QJsonArray{key}}});
}

QJsonObject press(BridgeClient& bridge, const QString& path)
{
    const QJsonObject focused =
        bridge.request({{"cmd", "invoke"}, {"path", path}, {"method", "forceActiveFocus"}, {"args", QJsonArray{}}});
    // After a failed focus, Space would press whatever else holds it.
    if (!focused.value(QStringLiteral("ok")).toBool())
        return focused;
    return pressKey(bridge, QStringLiteral("Space"));
}

} // namespace HomeSteps
