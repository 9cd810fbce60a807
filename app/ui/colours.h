// Colours for marks and warnings, made from the palette of the desktop's colour scheme so
// that a light and a dark scheme both keep their text readable (WCAG contrast of 4.5:1).
#pragma once

#include <QColor>
#include <QPalette>

namespace tav {

// The contrast that text needs on its background.
constexpr double kReadableContrast = 4.5;

// WCAG relative luminance (0 black to 1 white) and the contrast ratio of two colours
// (1 to 21, the order does not count).
double relative_luminance(const QColor& colour);
double contrast_ratio(const QColor& a, const QColor& b);

// hue's colour with its lightness moved, as little as needed, away from background until
// the two have at least contrast.
QColor readable_on(const QColor& hue, const QColor& background,
                   double contrast = kReadableContrast);

enum class Mark {
    Notice,   // something to look at: an entry that finds nothing
    Failure,  // something that failed
};
// A row's background for mark: the palette's base tinted towards the mark's hue, as far as
// the palette's text stays readable on it.
QColor mark_background(const QPalette& palette, Mark mark);
// Text that says something failed, readable on the palette's window (a label) or base (a
// table cell).
QColor warning_text(const QPalette& palette, QPalette::ColorRole background = QPalette::Window);
// Text that stands back (a placeholder such as "(empty)"), still readable on the base.
QColor faint_text(const QPalette& palette);

}  // namespace tav
