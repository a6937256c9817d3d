#include "core/network/interceptor/request_id_interceptor.h"

#include <QRandomGenerator>

void RequestIdInterceptor::onRequest(ApiRequest& request)
{
    if (!request.headers.contains("X-Request-Id"))
        request.headers.set("X-Request-Id", _generate().toLatin1());
}

QString RequestIdInterceptor::_generate()
{
    static const char digits[] = "0123456789abcdef";
    // Process-wide generator, seeded once by the platform; each 32-bit draw gives eight
    // independent uniform hex digits.
    quint32 words[4];
    QRandomGenerator::global()->fillRange(words);
    QString id(32, Qt::Uninitialized);
    for (int i = 0; i < 32; ++i)
        id[i] = QLatin1Char(digits[(words[i / 8] >> ((i % 8) * 4)) & 0xF]);
    return id;
}
