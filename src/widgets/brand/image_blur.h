#pragma once

#include <QImage>

// Gaussian blur of an ARGB image with standard deviation `sigma` (pixels), approximated by
// three box blurs per direction. Returns a premultiplied image of the same size.
QImage gaussianBlur(const QImage& image, double sigma);
