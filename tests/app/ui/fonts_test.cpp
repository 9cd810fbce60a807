// The Japanese face that the windows prefer among the installed ones.
#include <gtest/gtest.h>

#include "app/ui/fonts.h"

namespace {

TEST(JapaneseFace, ProportionalFacesComeBeforeTheFixedWidthOne) {
    struct Case {
        QStringList installed;
        const char* chosen;
    };
    const Case cases[] = {
        {{"DejaVu Sans", "IPAGothic", "IPAPGothic", "Noto Sans CJK JP"}, "Noto Sans CJK JP"},
        {{"IPAGothic", "IPAPGothic"}, "IPAPGothic"},
        {{"ipapgothic"}, "IPAPGothic"},  // fontconfig's names do not count case
        {{"IPAGothic", "DejaVu Sans"}, "IPAGothic"},
        {{"DejaVu Sans", "Noto Sans CJK SC"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installed.join(", ").toStdString());
        EXPECT_EQ(tav::preferred_japanese_face(c.installed), QString(c.chosen));
    }
}

}  // namespace
