#pragma once

#include <QCoroTask>

// The Firebase SDK session of the mobile builds. The desktop has no SDK: the Google flow
// talks to the identity exchange itself, so there is nothing to start or to sign out.
class FirebaseSession {
public:
    // The application's own, held by AppServices.
    static FirebaseSession& instance();

    bool usesSdk() const { return false; }
    QCoro::Task<> initialize();
    QCoro::Task<> signOut();
};
