#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The colour scheme of a PillButton (QML: PillVariant.Secondary).
namespace PillVariant {
Q_NAMESPACE
QML_ELEMENT
enum Value { Primary, Secondary, Outline, Danger };
Q_ENUM_NS(Value)
} // namespace PillVariant

// The metrics of a PillButton (QML: PillSize.Lg).
namespace PillSize {
Q_NAMESPACE
QML_ELEMENT
enum Value { Sm, Md, Lg };
Q_ENUM_NS(Value)
} // namespace PillSize
