/*
 * Blurs an image by running three box averages over its rows and columns, with box widths chosen
 * from sigma. The pixels are copied into one of two buffers, each pass reads one and writes the
 * other, and the result is copied back. Sliding sums keep the cost per pixel independent of sigma.
 */
#include "widgets/brand/image_blur.h"

#include <QtMath>

#include <array>
#include <cstring>
#include <vector>

namespace {

// Box sizes whose three passes approximate a Gaussian of `sigma`.
std::array<int, 3> boxSizes(double sigma)
{
    const int n = 3;
    // The widths are odd, so each box has a centre pixel. Sigma 3 gives ideal 6.08, lower 5, upper
    // 7 and m = 1.5, rounded to 2: boxes 5, 5 and 7.
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4 * lower - 4);
    const int count = int(std::round(m));
    std::array<int, 3> sizes{};
    for (int i = 0; i < n; ++i)
        sizes[i] = i < count ? lower : upper;
    return sizes;
}

// One box pass along rows (or columns when `vertical`), channel by channel, edges clamped to zero.
void boxPass(std::vector<quint32>& src, std::vector<quint32>& dst, int w, int h, int radius, bool vertical)
{
    const int lines = vertical ? w : h;
    const int length = vertical ? h : w;
    const int step = vertical ? w : 1;
    const int lineStep = vertical ? 1 : w;
    const double scale = 1.0 / (2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        const int base = line * lineStep;
        double sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, double sign) {
            // Pixels outside add nothing while the divisor stays 2 * radius + 1, so borders fade:
            // with radius 2 and a row of 100s, the first result is 300 / 5 = 60.
            if (i < 0 || i >= length)
                return;
            const quint32 p = src[base + i * step];
            for (int c = 0; c < 4; ++c)
                sum[c] += sign * ((p >> (8 * c)) & 0xFF);
        };
        for (int i = -radius; i <= radius; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            quint32 out = 0;
            for (int c = 0; c < 4; ++c)
                out |= quint32(qBound(0, int(std::lround(sum[c] * scale)), 255)) << (8 * c);
            dst[base + i * step] = out;
            add(i - radius, -1);
            add(i + radius + 1, 1);
        }
    }
    // The newest pixels are now back in the caller's first buffer, ready for the next pass.
    src.swap(dst);
}

} // namespace

QImage gaussianBlur(const QImage& image, double sigma)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // At sigma 0.5 all three boxes are already one pixel wide, so a smaller sigma would change
    // nothing.
    if (sigma < 0.5 || result.isNull())
        return result;
    const int w = result.width(), h = result.height();
    std::vector<quint32> a(size_t(w) * h), b(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        std::memcpy(&a[size_t(y) * w], result.constScanLine(y), size_t(w) * 4);
    for (int size : boxSizes(sigma)) {
        const int radius = (size - 1) / 2;
        boxPass(a, b, w, h, radius, false);
        boxPass(a, b, w, h, radius, true);
    }
    for (int y = 0; y < h; ++y)
        std::memcpy(result.scanLine(y), &a[size_t(y) * w], size_t(w) * 4);
    return result;
}
