#pragma once

#include "http/reply.h"

#include <QJsonObject>
#include <optional>

// Reads a JSON request body defensively. Every problem becomes a 4xx answer: a body that
// is too large (413), not a JSON object (400), or members that are unknown or of the wrong
// type (422 with one message per field, in the order they were found).
class JsonBody {
public:
    static constexpr qsizetype defaultLimit = 64 * 1024;

    // An empty body reads as an empty object. `allowed` lists the members the endpoint
    // knows; any other top-level member is refused.
    static JsonBody parse(const QByteArray& raw, const QStringList& allowed, qsizetype limit = defaultLimit);

    bool ok() const { return !_fatal && _errors.isEmpty() && _unknown.isEmpty(); }
    Reply failure() const;
    const QJsonObject& object() const { return _object; }
    bool has(const QString& key) const { return _object.contains(key); }

    // A text member; absent or null gives nullopt. `required` reports an absent one.
    std::optional<QString> text(const QString& key, bool required, qsizetype maxLength = 1024);
    std::optional<bool> boolean(const QString& key, bool required);
    std::optional<qint64> integer(const QString& key, bool required);
    // An object member; absent gives nullopt (reported when required).
    std::optional<QJsonObject> objectMember(const QString& key, bool required);
    std::optional<QJsonArray> array(const QString& key, bool required);

    void fail(const QString& field, const QString& message);

private:
    QJsonObject _object;
    FieldErrors _errors;
    QStringList _unknown;
    std::optional<Reply> _fatal;
    bool present(const QString& key, bool required);
};
