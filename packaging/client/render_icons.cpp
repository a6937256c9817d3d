// Draws the application icon for the desktop's icon theme from the client's own logo
// painter: one PNG per size and a scalable SVG, into the folder given.
#include "widgets/brand/logo_painter.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString dir = QStringLiteral("%1x%1/apps").arg(size);
        if (!out.mkpath(dir))
            return 1;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        LogoPainter::draw(&painter, size);
        painter.end();
        if (!image.save(out.filePath(dir + QStringLiteral("/app.tessaro.Tessaro.png"))))
            return 1;
    }
    if (!out.mkpath(QStringLiteral("scalable/apps")))
        return 1;
    QSvgGenerator svg;
    svg.setFileName(out.filePath(QStringLiteral("scalable/apps/app.tessaro.Tessaro.svg")));
    svg.setSize(QSize(256, 256));
    svg.setViewBox(QRect(0, 0, 256, 256));
    svg.setTitle(QStringLiteral("Tessaro"));
    QPainter painter(&svg);
    LogoPainter::draw(&painter, 256);
    painter.end();
    return 0;
}
