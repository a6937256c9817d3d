#pragma once

#include "support/app/bridge_client.h"

#include <QJsonObject>
#include <QString>

// The ways to the home screen and its controls that the whole-app tests share.
namespace HomeSteps {
inline const QString connectButton = QStringLiteral("page:shell/homePage/connectButton");
inline const QString connector = QStringLiteral("page:shell/homePage/connector");
inline const QString stage = QStringLiteral("page:shell/homePage/connectionStage");
inline const QString agreeButton = QStringLiteral("*[objectName=disclosureAgree][visible=true]");
inline const QString notNowButton = QStringLiteral("*[objectName=disclosureNotNow]");
inline const QString disclosureContent = QStringLiteral("*[objectName=disclosureContent][visible=true]");

// Signs the demo account in and opens the home screen, its connect button usable.
QJsonObject openHome(BridgeClient& bridge);
// One key (`"Space"`, `"Tab"`) to the focused item.
QJsonObject pressKey(BridgeClient& bridge, const QString& key);
// Presses a button the keyboard way: focus, then Space. The bridge's synthetic mouse click
// does not activate the template-based buttons.
QJsonObject press(BridgeClient& bridge, const QString& path);
} // namespace HomeSteps
