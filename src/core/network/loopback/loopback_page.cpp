/*
 * Fills two texts into a fixed HTML page that carries its styles inline and loads nothing else.
 */
#include "core/network/loopback/loopback_page.h"

QByteArray LoopbackPage::render(const QString& heading, const QString& paragraph)
{
    // Both texts are escaped, so `<` shows as a character. The two-argument arg() fills both
    // places in one pass, which leaves a "%2" inside the heading untouched.
    const QString html =
        QStringLiteral(
            "<!DOCTYPE html>\n"
            "<html lang=\"en\">\n"
            "<head>\n"
            "<meta charset=\"utf-8\">\n"
            "<title>Tessaro</title>\n"
            "</head>\n"
            "<body style=\"margin:0;font-family:system-ui,-apple-system,'Segoe UI',sans-serif;background:#f4f6f0;\">\n"
            "<div style=\"display:flex;flex-direction:column;align-items:center;justify-content:center;"
            "min-height:100vh;text-align:center;\">\n"
            "<h2 style=\"color:#2F7A1E;margin:0 0 8px 0;\">%1</h2>\n"
            "<p style=\"color:#555;margin:0;\">%2</p>\n"
            "</div>\n"
            "</body>\n"
            "</html>\n")
            .arg(heading.toHtmlEscaped(), paragraph.toHtmlEscaped());
    return html.toUtf8();
}
