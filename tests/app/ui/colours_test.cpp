// The contrast computation and the colours made from a palette, for light and dark schemes.
#include <gtest/gtest.h>

#include <QPalette>

#include "app/ui/colours.h"

namespace {

TEST(Contrast, RatiosOfKnownPairs) {
    // The constants carry no alpha byte; QColor made from a QRgb ignores alpha and is opaque, so
    // plain 0xRRGGBB values do.
    struct Case {
        QRgb a, b;
        double ratio;
    };
    // White on black is the most there is; #767676 is the lightest grey with 4.5:1 on white.
    for (const Case& c : {Case{0xFFFFFF, 0x000000, 21.0}, Case{0x808080, 0x808080, 1.0},
                          Case{0x767676, 0xFFFFFF, 4.54}, Case{0x777777, 0xFFFFFF, 4.48},
                          Case{0xFF0000, 0xFFFFFF, 4.0}}) {
        SCOPED_TRACE(QColor(c.a).name().toStdString() + " on " + QColor(c.b).name().toStdString());
        // The tolerance of 0.01 is smaller than the gap between the neighbouring greys, 4.54 and
        // 4.48, so the test really tells which side of 4.5 each of them falls on.
        EXPECT_NEAR(tav::contrast_ratio(QColor(c.a), QColor(c.b)), c.ratio, 0.01);
        // Swapping the two colours must give the same ratio, so callers need not know which one is
        // lighter.
        EXPECT_DOUBLE_EQ(tav::contrast_ratio(QColor(c.a), QColor(c.b)),
                         tav::contrast_ratio(QColor(c.b), QColor(c.a)));
    }
}

// setColor without a colour group sets the role in all groups, so p.color(role) reads these values
// back whichever group is current.
QPalette scheme(QRgb window, QRgb window_text, QRgb base, QRgb text) {
    QPalette p;
    p.setColor(QPalette::Window, QColor(window));
    p.setColor(QPalette::WindowText, QColor(window_text));
    p.setColor(QPalette::Base, QColor(base));
    p.setColor(QPalette::Text, QColor(text));
    return p;
}

// Light, dark, and two harder ones: a mid-grey window and a dark scheme with dim text.
TEST(Contrast, MarksAndWarningsStayReadableInEveryScheme) {
    for (const QPalette& p : {scheme(0xEFEFEF, 0x000000, 0xFFFFFF, 0x000000),
                              scheme(0x2D2D2D, 0xE6E6E6, 0x1E1E1E, 0xE6E6E6),
                              scheme(0x808080, 0x000000, 0x9A9A9A, 0x000000),
                              scheme(0x202020, 0xA0A0A0, 0x181818, 0xB0B0B0)}) {
        // The base colour differs in all four schemes, so it is enough to name the failing one.
        SCOPED_TRACE(p.color(QPalette::Base).name().toStdString());
        for (tav::Mark mark : {tav::Mark::Notice, tav::Mark::Failure}) {
            const QColor background = tav::mark_background(p, mark);
            EXPECT_GE(tav::contrast_ratio(p.color(QPalette::Text), background), 4.5);
        }
        // Both backgrounds are bound by the same text colour; this keeps them from meeting that
        // bound by becoming one colour.
        EXPECT_NE(tav::mark_background(p, tav::Mark::Notice),
                  tav::mark_background(p, tav::Mark::Failure));
        // Without a role the warning is measured against Window, with QPalette::Base against Base.
        // The two can differ a lot, as 0x808080 and 0x9A9A9A do in the mid-grey scheme.
        EXPECT_GE(tav::contrast_ratio(tav::warning_text(p), p.color(QPalette::Window)), 4.5);
        EXPECT_GE(
            tav::contrast_ratio(tav::warning_text(p, QPalette::Base), p.color(QPalette::Base)),
            4.5);
        EXPECT_GE(tav::contrast_ratio(tav::faint_text(p), p.color(QPalette::Base)), 4.5);
    }
}

TEST(Contrast, ReadableOnKeepsAColourThatIsReadableAlready) {
    EXPECT_EQ(tav::readable_on(QColor(Qt::black), QColor(Qt::white)), QColor(Qt::black));
    // This dark red has only about 1.6:1 on the dark grey, so it has to change, and on a dark
    // background the way to more contrast is a higher lightness than its 80 of 255.
    const QColor lightened = tav::readable_on(QColor(0xA0, 0x00, 0x00), QColor(0x2D, 0x2D, 0x2D));
    EXPECT_GT(lightened.lightness(), QColor(0xA0, 0x00, 0x00).lightness());
    EXPECT_GT(lightened.red(), lightened.green());  // still a red
}

}  // namespace
