#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Load status of the feature state holders.
namespace StatusNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(Status)
enum class Status { Initial, Loading, Success, Error, Failure };
Q_ENUM_NS(Status)
} // namespace StatusNs
using Status = StatusNs::Status;
