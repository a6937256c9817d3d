#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// One HTTP request received on the loopback listener, reduced to what the sign-in flows
// read: the method and the query parameters of the request target.
struct LoopbackRequest {
    QByteArray method;
    QByteArray target; // origin form, e.g. "/turnstile?state=...&token=..."
    QList<QPair<QString, QString>> query;

    // The first value of `name`, decoded; nullopt when the parameter is absent.
    std::optional<QString> queryValue(QStringView name) const;
    bool hasQueryItem(QStringView name) const { return queryValue(name).has_value(); }
};

// Parses the head of a request as it arrives on a connection. Bodies are never read:
// the callbacks carry everything in the query.
namespace LoopbackRequestParser {

// A request head larger than this is refused (431) instead of buffered further.
inline constexpr qsizetype maxHeadSize = 8 * 1024;

enum class Status { Incomplete, Complete, Malformed, TooLarge };

struct Parsed {
    Status status = Status::Incomplete;
    LoopbackRequest request; // set when status is Complete
};

Parsed parse(QByteArrayView data);

// application/x-www-form-urlencoded pairs ("+" is a space, %XX decoded as UTF-8).
QList<QPair<QString, QString>> parseQuery(QByteArrayView query);

} // namespace LoopbackRequestParser
