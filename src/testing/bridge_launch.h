#pragma once

#include <QStringList>

#include <memory>

class TestBridge;
class UrlOpener;

// Starts the test bridge when the command line asks for it with `--test-bridge PATH`: the
// bridge listens on PATH, and `opener` receives the URL opener that records links instead
// of opening them, for start-up to put in place of the desktop's. False (the reason
// logged) when the bridge was asked for and cannot start; true otherwise.
bool startTestBridgeIfAsked(const QStringList& arguments, std::unique_ptr<TestBridge>* bridge,
                            std::unique_ptr<UrlOpener>* opener);
