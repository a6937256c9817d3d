#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

// An ordered set of HTTP headers with case-insensitive names, as sent or received.
class HttpHeaders {
public:
    using Entry = QPair<QByteArray, QByteArray>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Entry> entries);
    explicit HttpHeaders(QList<Entry> entries) : _entries(std::move(entries)) {}

    bool contains(QByteArrayView name) const;
    // The first value under `name`; empty when absent.
    QByteArray value(QByteArrayView name) const;
    // Replaces every value under `name` with one entry (kept at the first one's place).
    void set(const QByteArray& name, const QByteArray& value);
    void remove(QByteArrayView name);

    const QList<Entry>& entries() const { return _entries; }
    bool isEmpty() const { return _entries.isEmpty(); }

    bool operator==(const HttpHeaders&) const = default;

private:
    QList<Entry> _entries;
};
