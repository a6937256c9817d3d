#pragma once

#include <QStringList>

#include <memory>

class TestBridge;

// Starts the test bridge when the command line asks for it with `--test-bridge PATH`: links
// are then recorded instead of opened, and the bridge listens on PATH. False (the reason
// logged) when the bridge was asked for and cannot start; true otherwise.
bool startTestBridgeIfAsked(const QStringList& arguments, std::unique_ptr<TestBridge>* bridge);
