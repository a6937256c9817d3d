#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

// A window picture against its baseline in the repository, with room for the small
// differences of antialiasing: a pixel differs when one of its channels is off by more
// than `channelTolerance`, and the pictures match while at most `differingShare` of the
// pixels differ. With TESSARO_UPDATE_BASELINES=1 the baseline is rewritten instead.
struct ScreenComparison {
    static constexpr int channelTolerance = 24;
    static constexpr double differingShare = 0.002;

    // Empty when `actual` matches baseline `name`; else why not, with expected, actual and
    // diff images written into `artifacts`.
    static QString compare(const QImage& actual, const QString& name, const QString& artifacts);
    // `picture` with `areas` painted over in one flat colour: figures that move on their
    // own (a running timer, live rates) are left out of the comparison, and out of the
    // baseline, which shows where they were.
    static QImage blanked(QImage picture, const QList<QRect>& areas);
    // Pixels of `a` and `b` (same size) that differ beyond the tolerance, marked red on a
    // faded copy of `a` in `diff`.
    static qsizetype differingPixels(const QImage& a, const QImage& b, QImage* diff);
};
