// Every example of the help page on choosing files, checked against the real engine through
// the preview: the wildcard table in both modes and the linked-name table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/preview/preview.h"
#include "helpers/support.h"
#include "platform/platform.h"

namespace tav {
namespace {

// The settings of a fresh TAV.INI.
const AppSettings kSettings{};

using Names = std::vector<std::string>;

const std::string kPage = std::string(TAV_SOURCE_DIR) + "/resources/help/choose_files.html";
const std::string kReadme = std::string(TAV_SOURCE_DIR) + "/README.md";

// Gives the text from the class attribute up to its closing table tag. The attribute has to read
// exactly class="..." with that one name. An unknown class gives an empty string, so a row loop
// over it runs zero times. With no closing tag the length is far too large, and substr cuts it to
// the end of the page.
std::string section(const std::string& page, const std::string& table_class) {
    const std::size_t start = page.find("class=\"" + table_class + "\"");
    if (start == std::string::npos) return {};
    return page.substr(start, page.find("</table>", start) - start);
}

// Splits at a comma and one blank: "A.TXT, B.TXT" gives two names. The cell for no files gives an
// empty list, equal to a preview that found nothing; without that case its text would count as a
// file name. An empty cell gives one empty name.
Names listed(const std::string& cell) {
    Names names;
    if (cell == "（なし）") return names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = cell.find(", ", start);
        // Taken before the test for the end, so the name behind the last comma is kept too.
        names.push_back(cell.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 2;
    }
    return names;
}

// The search goes on behind the inserted text, because the new text may hold the old one. The
// linked-name test turns "/data/" into root + "/data/", and looking again from the same place
// would never end. The text looked for must not be empty.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// googletest builds a new fixture for each test, so no test sees files another one made.
class HelpExamples : public testing::Test {
protected:
    void SetUp() override {
        set_message_boxes(&boxes);
        page = tav_test::read_bytes(kPage);
        // A fatal failure here keeps googletest from running the test body, which would otherwise
        // report missing rows instead of an unreadable page.
        ASSERT_FALSE(page.empty()) << kPage;
    }
    // The boxes die with the fixture, so the global pointer to them has to go first.
    void TearDown() override { set_message_boxes(nullptr); }

    // Group and linked name come in UTF-8, as on the page, and are stored in code page 932. An
    // empty linked name leaves the linked fields as init_data_set set them.
    Preview preview(const std::string& group, uint8_t strict, const std::string& linked = {}) {
        DataSetRecord record{};
        record.number = 1;
        init_data_set(record);
        set_field_text(record.program, "/bin/true");
        set_field_text(record.target_group, platform::cp932(group));
        record.strict_wildcard = strict;
        if (!linked.empty()) {
            record.use_linked = 1;
            // With this position the linked name arrives behind the file, where the linked-name
            // test reads it as the second argument.
            record.linked_position = 3;
            set_field_text(record.linked_name, platform::cp932(linked));
        }
        return make_preview(kSettings, record);
    }

    ScriptedBoxes boxes;
    tav_test::TempDir dir;
    std::string page;
};

TEST_F(HelpExamples, WildcardTableMatchesTheEngineInBothModes) {
    // The example folder as the page names it.
    std::smatch folder;
    // The dot does not match a line break, so the sentence has to stay on one line of the page.
    // The lazy group stops at the first end of the phrase.
    ASSERT_TRUE(std::regex_search(page, folder, std::regex("例: フォルダーに(.*?)があるとき")));
    const std::string names_text = folder[1];
    Names files;
    // Kept in a variable because a regex iterator points at its regex and does not copy it.
    const std::regex code("<code>([^<]*)</code>");
    for (auto it = std::sregex_iterator(names_text.begin(), names_text.end(), code);
         it != std::sregex_iterator(); ++it)
        files.push_back((*it)[1]);
    ASSERT_EQ(files.size(), 7u);
    for (const std::string& name : files) dir.file("ex/" + name, "x");

    const std::string table = section(page, "examples");
    // Rows must have this exact shape, without attributes or line breaks between the cells. Others
    // are passed over silently, which the checks after the loop are there to notice.
    const std::regex row("<tr><td><code>([^<]*)</code></td><td>([^<]*)</td><td>([^<]*)</td></tr>");
    int rows = 0;
    for (auto it = std::sregex_iterator(table.begin(), table.end(), row);
         it != std::sregex_iterator(); ++it, ++rows) {
        const std::string pattern = (*it)[1];
        for (uint8_t strict : {0, 1}) {
            const Preview p = preview(dir.path() + "/ex/" + pattern, strict);
            Names found;
            for (const PreviewRow& r : p.rows)
                if (r.kind == PreviewRow::Kind::File)
                    found.push_back(std::filesystem::path(platform::utf8(r.file)).filename());
            // The page lists the files in the order the engine yields them.
            EXPECT_EQ(found, listed((*it)[strict == 0 ? 2 : 3]))
                << pattern << (strict ? " strict" : " DOS-compatible");
        }
    }
    // Without a minimum, a changed table layout would match no row and the test would pass with
    // nothing compared.
    EXPECT_GE(rows, 5);
    for (const char* pattern : {"<code>*</code>", "<code>*.*</code>", "<code>*.TXT</code>",
                                "<code>A?.TXT</code>", "<code>README</code>"})
        EXPECT_NE(table.find(pattern), std::string::npos) << pattern;
}

TEST_F(HelpExamples, ReadmeHasTheSameWildcardTable) {
    const std::string table = section(page, "examples");
    const std::regex html("<tr><td><code>([^<]*)</code></td><td>([^<]*)</td><td>([^<]*)</td></tr>");
    std::vector<std::string> from_page;
    for (auto it = std::sregex_iterator(table.begin(), table.end(), html);
         it != std::sregex_iterator(); ++it)
        from_page.push_back(std::string((*it)[1]) + "|" + std::string((*it)[2]) + "|" +
                            std::string((*it)[3]));
    const std::string whole = tav_test::read_bytes(kReadme);
    const std::size_t start = whole.find("### Choosing files");
    ASSERT_NE(start, std::string::npos);
    // Searching from start + 1 finds the next heading of the same level; a deeper one, with four
    // signs, does not match and stays inside. If no heading follows, the section runs to the end
    // of the text.
    const std::string readme = whole.substr(start, whole.find("\n### ", start + 1) - start);
    // The first cell must stand in backquotes, so the heading and the dashes under it give no
    // match.
    const std::regex markdown("\\| `([^`]*)` \\| ([^|\n]*) \\| ([^|\n]*) \\|\n");
    std::vector<std::string> from_readme;
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), markdown);
         it != std::sregex_iterator(); ++it)
        from_readme.push_back(std::string((*it)[1]) + "|" + std::string((*it)[2]) + "|" +
                              std::string((*it)[3]));
    EXPECT_GE(from_page.size(), 5u);
    EXPECT_EQ(from_readme, from_page);
}

TEST_F(HelpExamples, LinkedNameTableMatchesTheEngine) {
    const std::string table = section(page, "linked");
    const std::regex row(
        "<tr><td><code>([^<]*)</code></td><td><code>([^<]*)</code></td><td>([^<]*)</td>"
        "<td>([^<]*)</td></tr>");
    const std::string root = dir.path();
    int rows = 0;
    for (auto it = std::sregex_iterator(table.begin(), table.end(), row);
         it != std::sregex_iterator(); ++it, ++rows) {
        // The page's folders live under the test's own folder.
        auto here = [&](const std::string& text) {
            return replace_all(text, "/data/", root + "/data/");
        };
        const std::string entry = here((*it)[1]), linked = here((*it)[2]);
        const std::string file = here((*it)[3]), expected = here((*it)[4]);
        // dir.file wants a name relative to its folder, so the root and one slash are cut: with
        // root "/tmp/t", "/tmp/t/data/a.txt" becomes "data/a.txt".
        dir.file(file.substr(root.size() + 1), "x");
        const Preview p = preview(entry, 0, linked);
        ASSERT_EQ(p.rows.size(), 1u) << entry;
        const PreviewRow& r = p.rows[0];
        ASSERT_EQ(r.arguments.size(), 2u) << r.command_line;
        EXPECT_EQ(platform::utf8(r.arguments[0]), file);
        EXPECT_EQ(platform::utf8(r.arguments[1]), expected) << (*it)[2];
        // The next row's entry may match this file too, and then its preview would have two rows
        // instead of one.
        std::filesystem::remove(file);
    }
    EXPECT_GE(rows, 4);
}

}  // namespace
}  // namespace tav
