#include "standins/speed_test.h"

#include <QUrlQuery>

SpeedTest::SpeedTest(qint64 maxBytes)
    : _maxBytes(maxBytes)
{
}

void SpeedTest::install(RouteServer& server)
{
    server.route("GET", "/__down", [this](const Call& call) {
        const QString text = call.request.query().queryItemValue(QStringLiteral("bytes"));
        bool ok = text.isEmpty();
        const qint64 bytes = text.isEmpty() ? 0 : text.toLongLong(&ok);
        if (!ok || bytes < 0 || bytes > _maxBytes)
            return Reply::json(QJsonObject { { "error", QStringLiteral("bytes must be a number from 0 to %1").arg(_maxBytes) } }, 400);
        Reply reply;
        reply.contentType = "application/octet-stream";
        reply.body = QByteArray(bytes, '\0');
        reply.header("Cache-Control", "no-store");
        return reply;
    });
    // Uploads are measured with bodies of a few megabytes; the limit leaves room above them.
    server.route(
        "POST", "/__up",
        [](const Call& call) { return Reply::json(QJsonObject { { "received", double(call.request.body().size()) } }); },
        32 * 1024 * 1024);
    server.route("GET", "/generate_204", [](const Call&) { return Reply::empty(204); });
}
