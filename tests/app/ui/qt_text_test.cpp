// Hints and file filters in Qt's terms.
#include "app/ui/qt_text.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

// Without a bar the whole hint serves as both tips. With one, an empty side stays empty and does
// not borrow the other's text.
TEST(Hints, SplitAtTheFirstBar) {
    struct Case {
        const char* hint;
        const char* tool_tip;
        const char* status_tip;
    } cases[] = {
        {"short|long", "short", "long"}, {"whole", "whole", "whole"},       {"a|b|c", "a", "b|c"},
        {"|only long", "", "only long"}, {"only short|", "only short", ""},
    };
    for (const Case& c : cases) {
        const tav::HintParts parts = tav::split_hint(QString::fromUtf8(c.hint));
        EXPECT_EQ(parts.tool_tip, QString::fromUtf8(c.tool_tip)) << c.hint;
        EXPECT_EQ(parts.status_tip, QString::fromUtf8(c.status_tip)) << c.hint;
    }
}

// Names and patterns alternate between the bars, and a name left without its pattern gives no
// filter. Only a pattern that is exactly *.* becomes *, since a file such as README has no dot to
// match; *.*.bak stays as it is.
TEST(FileFilters, PairsBecomeQtNameFiltersWithEveryFileForStarDotStar) {
    struct Case {
        const char* filter_utf8;
        QStringList expected;
    } cases[] = {
        {"すべてのファイル|*.*", {QString::fromUtf8("すべてのファイル (*)")}},
        {"Text|*.txt;*.doc|All|*.*", {"Text (*.txt *.doc)", "All (*)"}},
        {"Dotted|*.*.bak", {"Dotted (*.*.bak)"}},
        {"Empty parts|;*.c;;", {"Empty parts (*.c)"}},
        {"Name without pattern", {}},
        {"Text|*.txt|Dangling", {"Text (*.txt)"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // The filter is handed over in code page 932, while the expected names are Unicode, so the
        // first case also covers the decoding.
        EXPECT_EQ(tav::qt_name_filters(platform::cp932(c.filter_utf8)), c.expected)
            << c.filter_utf8;
    }
}

}  // namespace
