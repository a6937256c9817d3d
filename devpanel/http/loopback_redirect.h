#pragma once

#include <QList>
#include <QPair>
#include <QUrl>
#include <QUrlQuery>

// Browser flows of the panel only ever send the browser back to a listener on this
// machine: plain HTTP to 127.0.0.1, ::1 or localhost with an explicit port.
bool isLoopbackRedirect(const QUrl& url);
// `url` with the given query members added or replaced, the others kept.
QUrl withQueryItems(QUrl url, const QList<QPair<QString, QString>>& items);
// An application/x-www-form-urlencoded body ('+' is a space).
QUrlQuery formFields(const QByteArray& body);
QString formValue(const QUrlQuery& fields, const QString& key);
