#pragma once

#include "core/app/app_services.h"
#include "support/temp_store.h"
#include "support/test_http_server.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// Runs the task to its end in a nested event loop and returns its value (for values that
// have no default constructor, which QCoro::waitFor needs).
template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::optional<T> out;
    QCoro::waitFor([&]() -> QCoro::Task<> { out.emplace(co_await std::move(task)); }());
    return std::move(*out);
}

// A client test's world: a fresh store in a temporary folder, a real local HTTP server, the
// registry filled as at start-up with its ApiClient talking to that server, and the
// application's services of their own. Everything is dropped again with the fixture.
class ApiTestEnv {
public:
    ApiTestEnv();
    ~ApiTestEnv();
    ApiTestEnv(const ApiTestEnv&) = delete;
    ApiTestEnv& operator=(const ApiTestEnv&) = delete;

    // Stores a session (token "test-token", optionally a device id).
    void signIn(const QString& deviceId = {});
    void signOut();

    // The toasts announced since the fixture was made.
    int toastCount() const { return _toasts; }

    TempStore store;
    TestHttpServer server;
    AppServices services;

private:
    int _toasts = 0;
};
