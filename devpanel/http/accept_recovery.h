#pragma once

class QTcpServer;

// Qt stops a listener for good when accepting fails for want of resources (no open files
// left in the process); this resumes it a moment later, so that it answers again once
// connections have closed.
void resumeAfterAcceptErrors(QTcpServer& server);
