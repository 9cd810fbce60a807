// Every bundled help page in English holds what its Japanese page holds: the same headings,
// links, examples (code and preformatted text), list items and table rows, in the same order.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include "app/ui/resources.h"

namespace {

// The lists keep document order and duplicates, so two swapped links count as a difference; list
// items and table rows are compared by number alone.
struct PageFacts {
    QStringList headings;  // their levels: "h2", "h3", ...
    QStringList links;
    QStringList examples;
    int list_items = 0;
    int table_rows = 0;
};

// Returns what the first capture group of each match holds, so a pattern needs one. The dot also
// matches line ends, without which an example running over several lines would be missed.
QStringList all(const QString& html, const QString& pattern) {
    QStringList found;
    QRegularExpression expression(pattern, QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpressionMatch& m : expression.globalMatch(html)) found << m.captured(1);
    return found;
}

PageFacts facts_of(const QString& resource) {
    QFile file(resource);
    // An ASSERT cannot be used in a function that returns a value. A page that does not open is
    // reported here and then yields empty facts.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << resource.toStdString();
    const QString html = QString::fromUtf8(file.readAll());
    PageFacts facts;
    facts.headings = all(html, "<(h[1-6])[ >]");
    facts.links = all(html, "href=\"([^\"]+)\"");
    // The lazy match stops at the nearest closing tag; a greedy one would join all examples of a
    // page into one.
    facts.examples = all(html, "<code>(.*?)</code>") + all(html, "<pre>(.*?)</pre>");
    // The blank or bracket after the name keeps longer tags such as <link> from counting as list
    // items; the same goes for <track> and rows.
    facts.list_items = static_cast<int>(all(html, "(<li)[ >]").size());
    facts.table_rows = static_cast<int>(all(html, "(<tr)[ >]").size());
    return facts;
}

TEST(HelpParity, EveryEnglishPageHasWhatItsJapanesePageHas) {
    tav::init_resources();
    const QStringList pages = QDir(":/tav/help").entryList({"*.html"}, QDir::Files);
    // With an empty listing the loop below would compare nothing and the test would pass.
    ASSERT_GE(pages.size(), 8);
    EXPECT_EQ(QDir(":/tav/help/en").entryList({"*.html"}, QDir::Files), pages);
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        const PageFacts ja = facts_of(":/tav/help/" + page);
        const PageFacts en = facts_of(":/tav/help/en/" + page);
        EXPECT_EQ(en.headings, ja.headings);
        EXPECT_EQ(en.links, ja.links);
        EXPECT_EQ(en.examples, ja.examples);
        EXPECT_EQ(en.list_items, ja.list_items);
        EXPECT_EQ(en.table_rows, ja.table_rows);
    }
}

}  // namespace
