/*
 * Turns series and lot verdicts into one shared mark, then gives that mark a symbol, a font and a
 * readable colour. Both markOf overloads feed markSymbol and markColour, which work independently
 * of each other. markColour blends a base hue towards black or white, measuring each step with
 * markContrast. Nothing here keeps state.
 */
#include "app/acceptance/verdictmark.h"

#include <cmath>

namespace {

double luminance(const QColor& c) {
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Linear per channel: t = 0 gives a, t = 1 gives b. Alpha is dropped, so the result is opaque.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

} // namespace

VerdictMark markOf(SeriesVerdict verdict) {
    switch (verdict) {
    case SeriesVerdict::Pass:
        return VerdictMark::Pass;
    case SeriesVerdict::Fail:
        return VerdictMark::Fail;
    case SeriesVerdict::None:
        break;
    }
    return VerdictMark::Missing;
}

VerdictMark markOf(LotVerdict verdict) {
    switch (verdict) {
    case LotVerdict::Accepted:
        return VerdictMark::Pass;
    case LotVerdict::Rejected:
        return VerdictMark::Fail;
    case LotVerdict::Incomplete:
        break;
    }
    return VerdictMark::Missing;
}

QString markSymbol(VerdictMark mark) {
    switch (mark) {
    case VerdictMark::Pass:
        return QStringLiteral("✔");
    case VerdictMark::Fail:
        return QStringLiteral("✘");
    case VerdictMark::Missing:
        return QStringLiteral("?");
    case VerdictMark::NoMark:
        break;
    }
    return QString();
}

QFont markFont(int pixelSize) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setBold(true);
    return f;
}

double markContrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so argument order does not matter; black and white give 1.05
    // / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor markColour(VerdictMark mark, const QColor& background) {
    QColor hue;
    switch (mark) {
    case VerdictMark::Pass:
        hue = QColor(0, 150, 40);
        break;
    case VerdictMark::Fail:
        hue = QColor(220, 20, 20);
        break;
    // Missing and NoMark both end up grey.
    default:
        hue = QColor(110, 110, 110);
        break;
    }
    // Towards black on a light background, towards white on a dark one, in small steps, so
    // that the hue stays as far as the contrast allows (on a dark green selection a red mark
    // ends up pale pink, still redder than it is green).
    const QColor black(Qt::black), white(Qt::white);
    const QColor end =
        markContrast(black, background) >= markContrast(white, background) ? black : white;
    for (int step = 0; step <= 50; ++step) {
        const QColor c = mix(hue, end, step / 50.0);
        // On white the red hue passes at step 0 (about 5.1), while the green starts near 3.9 and
        // is darkened.
        if (markContrast(c, background) >= 4.6)
            return c;
    }
    // Reached on mid-tone backgrounds: the better of black and white can drop to √21, about 4.58,
    // below 4.6 but still above 4.5.
    return end;
}
