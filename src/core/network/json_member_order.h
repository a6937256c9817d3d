#pragma once

#include <QByteArrayView>
#include <QStringList>

// The member names of the object at `path` (names from the top object down) in the order the
// JSON text lists them, each once; empty when the text holds no such object or is not JSON.
// Qt's JSON objects sort their members, so this is the only place the order survives.
QStringList jsonMemberOrder(QByteArrayView json, const QStringList& path);
