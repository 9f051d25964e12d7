#pragma once
// What the screen window must show of the simulated instrument, worked out independently of
// the program's drawing: the simulator's own RGB 5-6-5 picture, the colour rule written as
// "c * 255 / max, rounded down, and one less for green where that division is exact", and the
// frame as rings counted from the edge.

#include "instrument.h"

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cstdint>

inline QRgb expectedColour(uint16_t v) {
    const int r = v >> 11, g = (v >> 5) & 63, b = v & 31;
    const int green = g * 255 / 63 - (g != 0 && g * 255 % 63 == 0 ? 1 : 0);
    return qRgb(r * 255 / 31, green, b * 255 / 31);
}

// The simulator's screen as the instrument sends it: 320 lines of 240 little-endian pixels.
inline QByteArray simScreenBytes() {
    QByteArray bytes(sim::ScreenWidth * sim::ScreenHeight * 2, '\0');
    for (int y = 0; y < sim::ScreenHeight; ++y)
        for (int x = 0; x < sim::ScreenWidth; ++x) {
            const uint16_t v = sim::screenPixel(x, y);
            bytes[(y * sim::ScreenWidth + x) * 2] = char(v & 0xFF);
            bytes[(y * sim::ScreenWidth + x) * 2 + 1] = char(v >> 8);
        }
    return bytes;
}

// The framed picture of `screen` (a function of the screen pixel x, y).
template <typename Pixel> QImage expectedFramed(bool doubleSize, Pixel pixel) {
    const int s = doubleSize ? 2 : 1;
    QImage image((sim::ScreenWidth + 4) * s, (sim::ScreenHeight + 4) * s, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int ring = std::min({x, y, image.width() - 1 - x, image.height() - 1 - y});
            if (ring < s)
                image.setPixel(x, y, qRgb(0, 0, 255));
            else if (ring < 2 * s)
                image.setPixel(x, y, qRgb(255, 255, 255));
            else
                image.setPixel(x, y, expectedColour(pixel(x / s - 2, y / s - 2)));
        }
    return image;
}

inline QImage expectedSimFramed(bool doubleSize) {
    return expectedFramed(doubleSize, [](int x, int y) { return sim::screenPixel(x, y); });
}

// The first pixel (x, y) where two pictures differ, for a readable failure; (-1, -1) when
// they are equal in size and every pixel.
inline QPoint firstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return {-2, -2};
    const QImage ca = a.convertToFormat(QImage::Format_RGB32);
    const QImage cb = b.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < ca.height(); ++y)
        for (int x = 0; x < ca.width(); ++x)
            if ((ca.pixel(x, y) & 0xFFFFFF) != (cb.pixel(x, y) & 0xFFFFFF))
                return {x, y};
    return {-1, -1};
}
