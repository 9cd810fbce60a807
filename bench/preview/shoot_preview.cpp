// Photographs the preview window for the README: a small tree with a blank in a name, a
// quoted text, an entry that finds nothing and a name over the limit.
// Usage: tav_preview_screenshot <output png>   (offscreen; fonts-ipafont for the Japanese)
#include <stdlib.h>

#include <QApplication>
#include <QTableView>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/help.h"
#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/preview/preview.h"
#include "app/preview/window/preview_window.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tav_preview_screenshot <output png>\n", stderr);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const QString output = QString::fromStdString(std::filesystem::absolute(argv[1]).string());
    tav::ScriptedBoxes boxes;
    tav::set_message_boxes(&boxes);
    const std::string root = "/tmp/tav_preview_shot";
    std::filesystem::remove_all(root);
    for (const char* name : {"report 2024.txt", "notes.txt", "-draft.txt", "写真メモ.txt"}) {
        std::filesystem::create_directories(root + "/in");
        std::ofstream(root + "/in/" + name) << "x";
    }
    tav::DataSetRecord record{};
    record.number = 3;
    tav::init_data_set(record);
    tav::set_field_text(record.title, platform::cp932("テキスト変換"));
    tav::set_field_text(record.program, "/usr/bin/iconv");
    tav::set_field_text(record.cmd_before, "-f SJIS -t UTF-8 -o");
    tav::set_field_text(record.target_group, root + "/in/*.txt;" + root + "/old/*.txt");
    record.use_linked = 1;
    record.linked_position = 1;  // right after the text before the file
    tav::set_field_text(record.linked_name, "/tmp/out/*.*");
    std::filesystem::current_path(root);

    tav::PreviewWindow window(tav::make_preview(tav::AppSettings{}, record),
                              QString::fromUtf8("3 テキスト変換"), tav::silent_help_viewer());
    window.resize(1040, 320);
    window.show();
    QApplication::processEvents();
    const bool saved = window.grab().save(output);
    std::filesystem::remove_all(root);
    std::printf("%s: %s\n", argv[1], saved ? "ok" : "failed");
    return saved ? 0 : 1;
}
