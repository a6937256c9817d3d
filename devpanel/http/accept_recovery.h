#pragma once

class QTcpServer;

// Keeps a listener answering after accepting failed for want of resources (no open files
// left in the process). Qt then stops the listener for good, and its socket engine keeps
// that first error, so a listener merely resumed would report it again after every later
// connection. Instead the listener starts afresh a moment later on a copy of its own
// socket: the callers already waiting stay queued, and the error is gone.
void resumeAfterAcceptErrors(QTcpServer& server);
