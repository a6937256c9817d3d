/*
 * Decides whether a window picture still matches its stored baseline and leaves the evidence on
 * disk when it does not. compare() rules out a null picture, a missing baseline and a different
 * size before it counts pixels, because differingPixels() walks both images with the size of the
 * first. The result is a text in which empty means success, ready for QVERIFY2.
 */
#include "screen_comparison.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <cstdlib>

qsizetype ScreenComparison::differingPixels(const QImage& a, const QImage& b, QImage* diff)
{
    // Both images get the same 32-bit layout, so their scan lines can be read as QRgb whatever
    // format they came in.
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    *diff = QImage(left.size(), QImage::Format_ARGB32);
    qsizetype differing = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        auto* d = reinterpret_cast<QRgb*>(diff->scanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            // The comparison is strict: a channel 24 off still passes, one 25 off marks the pixel.
            const bool off = std::abs(qRed(l[x]) - qRed(r[x])) > channelTolerance
                || std::abs(qGreen(l[x]) - qGreen(r[x])) > channelTolerance
                || std::abs(qBlue(l[x]) - qBlue(r[x])) > channelTolerance
                || std::abs(qAlpha(l[x]) - qAlpha(r[x])) > channelTolerance;
            // This maps grey 0–255 to 160–223, pale enough for the red marks to stand out.
            const int grey = qGray(l[x]) / 4 + 160;
            d[x] = off ? qRgb(255, 0, 0) : qRgb(grey, grey, grey);
            differing += off ? 1 : 0;
        }
    }
    return differing;
}

QImage ScreenComparison::blanked(QImage picture, const QList<QRect>& areas)
{
    QPainter painter(&picture);
    // The picture is this function's own value, so painting leaves the caller's image as it was.
    for (const QRect& area : areas)
        painter.fillRect(area, QColor(255, 0, 255));
    return picture;
}

QString ScreenComparison::compare(const QImage& actual, const QString& name, const QString& artifacts)
{
    if (actual.isNull())
        return QStringLiteral("no picture of the window");
    const QString baseline = QDir(QStringLiteral(FUNCTIONAL_BASELINES)).filePath(name + QStringLiteral(".png"));
    // An unset or non-numeric variable reads as 0 and leads to a normal comparison. A rewrite
    // returns success without comparing anything.
    if (qEnvironmentVariableIntValue("TESSARO_UPDATE_BASELINES") == 1) {
        if (!actual.save(baseline))
            return QStringLiteral("cannot write the baseline ") + baseline;
        qInfo().noquote() << "baseline rewritten:" << baseline;
        return {};
    }
    const QDir out(artifacts);
    const QImage expected(baseline);
    QString problem;
    QImage diff;
    if (expected.isNull()) {
        problem = QStringLiteral("no baseline %1 (TESSARO_UPDATE_BASELINES=1 writes it)").arg(baseline);
    } else if (expected.size() != actual.size()) {
        problem = QStringLiteral("size %1x%2, baseline %3x%4")
                      .arg(actual.width())
                      .arg(actual.height())
                      .arg(expected.width())
                      .arg(expected.height());
    } else {
        const qsizetype differing = differingPixels(expected, actual, &diff);
        // The fraction is cut off: a 1000x800 picture has 800000 pixels, of which 1600 may differ.
        const qsizetype allowed = qsizetype(differingShare * double(actual.width()) * double(actual.height()));
        if (differing <= allowed)
            return {};
        problem = QStringLiteral("%1 pixels differ (at most %2 may)").arg(differing).arg(allowed);
    }
    actual.save(out.filePath(name + QStringLiteral("-actual.png")));
    if (!expected.isNull())
        expected.save(out.filePath(name + QStringLiteral("-expected.png")));
    // The diff is null unless the sizes matched; a missing baseline leaves the actual picture
    // alone.
    if (!diff.isNull())
        diff.save(out.filePath(name + QStringLiteral("-diff.png")));
    return problem + QStringLiteral("; pictures in ") + out.absolutePath();
}
