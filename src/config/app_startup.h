#pragma once

class QApplication;

// The start-up sequence, then the event loop. Returns the exit code.
int runApplication(QApplication& app);
