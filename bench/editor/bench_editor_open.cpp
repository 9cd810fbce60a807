// From the "通常セット(&S)" command to the editor window shown, on a TAV.DAT of 9,999 records.
// Run with QT_QPA_PLATFORM=offscreen (set here when nothing else is given).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/core/context.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/editor/editor.h"
#include "app/editor/window/data_set_editor.h"

namespace {

constexpr int kRecords = 9999;

struct Fixture {
    std::string dir;
    tav::ScriptedBoxes boxes;
    tav::AppContext context;
    Fixture() {
        char name[] = "/tmp/tav_bench_editor_XXXXXX";
        dir = mkdtemp(name);
        tav::set_program_dir(context.paths, dir + "/");
        context.settings.data_set_count = kRecords;
        std::ofstream out(context.paths.dat_path, std::ios::binary | std::ios::trunc);
        for (int n = 1; n <= kRecords; ++n) {
            tav::DataSetRecord r{};
            r.number = static_cast<int16_t>(n);
            tav::init_data_set(r);
            out.write(reinterpret_cast<const char*>(&r), sizeof r);
        }
        context.boxes = &boxes;
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The modal command as the menu runs it: prepare, exec (which shows and loads the data
// set), closed by the first pass of its event loop once the window is up.
void open_once(tav::DataSetEditor& form) {
    QTimer::singleShot(0, &form, [&form] { form.done(QDialog::Rejected); });
    form.open_data_set_mode();
}

void BM_OpenEditorFirstTime(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        tav::DataSetEditor form(
            f.context);  // created at start-up in the program; included here once
        form.rules().set_number(kRecords);
        open_once(form);
    }
}
BENCHMARK(BM_OpenEditorFirstTime)->Unit(benchmark::kMillisecond);

void BM_OpenEditor(benchmark::State& state) {
    Fixture& f = fixture();
    tav::DataSetEditor form(f.context);
    form.rules().set_number(kRecords);  // the last record, at the end of the file
    open_once(form);
    for (auto _ : state) open_once(form);
}
BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
