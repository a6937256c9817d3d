#pragma once

#include "support/temp_store.h"
#include "support/test_http_server.h"

#include <QString>

#include <memory>

// A client test's world: a fresh store in a temporary folder, a real local HTTP server, and
// the registry holding an ApiClient that talks to that server. Other registrations are the
// test's own. Everything is dropped again with the fixture.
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

private:
    int _toasts = 0;
};
