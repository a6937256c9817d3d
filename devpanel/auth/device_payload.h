#pragma once

#include "auth/accounts.h"

// Reads a device payload (sign-in `device` member, device registration body). Members
// other than the known ones are ignored; a wrong one gives nullopt and a message.
std::optional<DevicePayload> readDevicePayload(const QJsonObject& object, QString* error);
