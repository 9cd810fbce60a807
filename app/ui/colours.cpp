/*
 * Derives mark and warning colours by blending in small steps and measuring the WCAG contrast
 * after each one. readable_on and mark_background both stop at the first blend that passes
 * contrast_ratio. The first moves the text colour towards black or white; the second leaves the
 * text alone and weakens the tint behind it.
 */
#include "app/ui/colours.h"

#include <cmath>

namespace tav {

namespace {

// Undoes the sRGB encoding, because luminance is a sum of linear light: 0.5 becomes about 0.214.
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Blends the encoded channels: share 0 gives a, 1 gives b. Alpha is dropped, so the result is
// opaque.
QColor mix(const QColor& a, const QColor& b, double share_of_b) {
    auto channel = [share_of_b](double x, double y) { return x + (y - x) * share_of_b; };
    return QColor::fromRgbF(static_cast<float>(channel(a.redF(), b.redF())),
                            static_cast<float>(channel(a.greenF(), b.greenF())),
                            static_cast<float>(channel(a.blueF(), b.blueF())));
}

QColor hue_of(Mark mark) {
    return mark == Mark::Notice ? QColor(0xFF, 0xD0, 0x30) : QColor(0xF0, 0x40, 0x40);
}

}  // namespace

double relative_luminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

double contrast_ratio(const QColor& a, const QColor& b) {
    const double la = relative_luminance(a), lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readable_on(const QColor& hue, const QColor& background, double contrast) {
    // Towards black on a light background, towards white on a dark one; the end of that
    // way (black or white) always reaches 4.5:1 against the background.
    const bool darken = relative_luminance(background) > 0.18;
    // At luminance 0.18 black gives 0.23 / 0.05 = 4.6 and white 1.05 / 0.23 = 4.57, so the better
    // end changes there.
    const QColor end = darken ? QColor(Qt::black) : QColor(Qt::white);
    for (int step = 0; step <= 20; ++step) {
        const QColor candidate = mix(hue, end, step / 20.0);
        if (contrast_ratio(candidate, background) >= contrast) return candidate;
    }
    // Reached when even the end falls short, as it can for a contrast above 4.5.
    return end;
}

QColor mark_background(const QPalette& palette, Mark mark) {
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    // A dark scheme takes less of the hue, which would otherwise light the row up.
    double share = relative_luminance(base) > 0.18 ? 0.35 : 0.30;
    // Strongest tint first, so the first one that passes is the most visible.
    for (; share > 0.0; share -= 0.05) {
        const QColor tinted = mix(base, hue_of(mark), share);
        if (contrast_ratio(text, tinted) >= kReadableContrast) return tinted;
    }
    return base;
}

QColor warning_text(const QPalette& palette, QPalette::ColorRole background) {
    return readable_on(QColor(0xD0, 0x20, 0x20), palette.color(background));
}

QColor faint_text(const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base);
    // Starts halfway between text and base; readable_on strengthens it only if that is too faint.
    return readable_on(mix(palette.color(QPalette::Text), base, 0.5), base);
}

}  // namespace tav
