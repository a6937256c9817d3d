/*
 * Builds the world a client test runs in, pointing the registered ApiClient at the local server,
 * and empties the registry again before the members are destroyed.
 */
#include "support/api_test_env.h"

#include "config/service_locator.h"
#include "core/helpers/toast_notifications.h"
#include "core/network/api_client.h"
#include "core/services/auth/session_store.h"

#include <QCoroTask>
#include <QJsonObject>

ApiTestEnv::ApiTestEnv()
{
    initServiceLocator();
    ApiClient::Settings settings;
    settings.baseUrl = server.baseUrl();
    sl.registerSingleton<ApiClient>(std::make_shared<ApiClient>(settings));
    // The server is the context object, so the connection ends with it.
    QObject::connect(&ToastNotifications::instance(), &ToastNotifications::toastRequested, &server,
                     [this] { ++_toasts; });
}

ApiTestEnv::~ApiTestEnv()
{
    sl.reset();
}

void ApiTestEnv::signIn(const QString& deviceId)
{
    std::optional<QJsonObject> device;
    // An empty id passes no device, rather than one with an empty id.
    if (!deviceId.isEmpty())
        device = QJsonObject{{QStringLiteral("id"), deviceId}};
    QCoro::waitFor(
        SessionStore::instance().saveSession(QStringLiteral("test-token"), std::nullopt, std::nullopt, device));
}

void ApiTestEnv::signOut()
{
    QCoro::waitFor(SessionStore::instance().clear());
}
