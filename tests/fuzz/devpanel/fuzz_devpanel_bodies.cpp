// Feeds arbitrary bytes to every reader of request bodies and admin input: the JSON body
// reader with the members of the sign-up endpoint, the device payload, the server list,
// the form reader of the browser pages, the exit's counter output and the If-None-Match
// matcher, and the judge of request heads. None of them may crash, hang or read out of bounds.
#include "auth/device_payload.h"
#include "catalogue/server_catalogue.h"
#include "http/json_body.h"
#include "http/loopback_redirect.h"
#include "http/request_head.h"
#include "panel_options.h"
#include "tunnel/address_pool.h"
#include "tunnel/wireguard_exit.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

    JsonBody body = JsonBody::parse(input, {"email", "password", "name", "device", "attestation"});
    body.text("email", true, 254);
    body.text("password", true, 256);
    body.integer("name", false);
    body.boolean("attestation", false);
    if (const auto device = body.objectMember("device", false)) {
        QString error;
        readDevicePayload(*device, &error);
    }
    (void)body.failure();

    QString error;
    parseServerList(input, &error);

    const QUrlQuery fields = formFields(input);
    isLoopbackRedirect(QUrl(formValue(fields, "redirect_uri")));
    withQueryItems(QUrl(QString::fromUtf8(input)), {{"state", formValue(fields, "state")}});

    const qsizetype headEnd = requestHeadEnd(input);
    judgeRequestHead(headEnd < 0 ? input : input.left(headEnd),
                     [](const QByteArray&, const QString&) { return qint64(64 * 1024); });

    WireGuardExit::parseTransfer(input);
    etagMatches(input, "\"0123\"");
    const QString text = QString::fromUtf8(input.left(200));
    parseDuration(text);
    ListenAddress::parse(text);
    AddressPool::parse(text);
    return 0;
}
