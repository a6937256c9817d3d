#pragma once

#include <QByteArray>
#include <QString>

// The small page a browser shows after it was redirected back to the client: a heading
// and one line of text, centred. Both texts are the client's own, never request data.
namespace LoopbackPage {

inline constexpr const char* contentType = "text/html; charset=utf-8";

QByteArray render(const QString& heading, const QString& paragraph);

} // namespace LoopbackPage
