// From the "プレビュー" button to the preview window painted, for a folder of 10,000 matching
// files: the dry run alone, and the dry run with the window. Run with QT_QPA_PLATFORM=offscreen
// (set here when nothing else is given).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QTableView>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/help.h"
#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/preview/preview.h"
#include "app/preview/window/preview_window.h"
#include "platform/platform.h"

namespace {

// The settings of a fresh TAV.INI.
const tav::AppSettings kSettings{};

constexpr int kFiles = 10000;

struct Fixture {
    std::string dir;
    tav::ScriptedBoxes boxes;
    tav::DataSetRecord record{};
    Fixture() {
        char name[] = "/tmp/tav_bench_preview_XXXXXX";
        dir = mkdtemp(name);
        for (int n = 0; n < kFiles; ++n)
            std::ofstream(dir + "/file " + std::to_string(n) + ".txt") << "x";
        // Some other names the pattern must pass over.
        for (int n = 0; n < 100; ++n) std::ofstream(dir + "/other" + std::to_string(n) + ".dat");
        tav::set_message_boxes(&boxes);
        record.number = 1;
        tav::init_data_set(record);
        tav::set_field_text(record.program, "/bin/true");
        tav::set_field_text(record.cmd_before, "-q \"out dir\"");
        tav::set_field_text(record.cmd_after, "--end");
        tav::set_field_text(record.target_group, dir + "/*.txt");
        record.use_linked = 1;
        record.linked_position = 3;
        tav::set_field_text(record.linked_name, "*/*.bak");
    }
    ~Fixture() {
        tav::set_message_boxes(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_DryRun(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        tav::Preview preview = tav::make_preview(kSettings, f.record);
        if (preview.file_count != kFiles) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(preview);
    }
}
BENCHMARK(BM_DryRun)->Unit(benchmark::kMillisecond);

void BM_PreviewOpen(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        tav::PreviewWindow window(tav::make_preview(kSettings, f.record), "1",
                                  tav::silent_help_viewer());
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) state.SkipWithError("not shown");
        window.table()->viewport()->repaint();  // the rows painted once
    }
}
BENCHMARK(BM_PreviewOpen)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
