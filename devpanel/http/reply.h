#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Field name and its messages, in the order they are reported.
using FieldErrors = QList<QPair<QString, QStringList>>;

// One HTTP answer as the panel writes it.
struct Reply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    Reply& header(const QByteArray& name, const QByteArray& value);
    // The answer as it goes on the wire; `withBody` is false for HEAD requests.
    QByteArray toHttp(bool withBody, bool closing = false) const;

    // `{"data": payload}`: the envelope every successful API answer uses.
    static Reply data(const QJsonValue& payload, int status = 200);
    // `{"message", "code", "errors"}`: the error body of the API.
    static Reply error(int status, const QString& code, const QString& message, const FieldErrors& errors = {});
    static Reply validation(const FieldErrors& errors);
    static Reply json(const QJsonValue& value, int status = 200);
    static Reply html(const QString& page, int status = 200);
    static Reply empty(int status);
    static Reply redirect(const QByteArray& location);
};

// A JSON text for a string, with quotes and escapes.
QByteArray jsonQuoted(const QString& text);
