// Texts that show how far a run has got: the main window's caption, the sub icon's tool
// tip, the question after a launch, and the progress line on a terminal.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace tav {

struct RunProgress {
    int data_set = 0;         // number of the data set
    QString title;            // its title
    std::size_t started = 0;  // files started so far
    // Files the run takes, when counted: the entries counted so far, as the walk reaches them.
    std::optional<std::size_t> total;
    // Entries of the run are still to be counted, so the total may grow ("12/200+").
    bool total_grows = false;
    QString file;  // full path of the file just started (empty: none yet)
    // After the last launch: the programs of the run still running that the run waits for
    // (0 while it still launches).
    int waiting_for = 0;
    // The run watches its folders for files that arrive ("監視中").
    bool watching = false;
};

// "最後の K 個の終了を待っています": what a run does once its launches are over.
QString progress_waiting_text(const RunProgress& progress);

// "12/200", "12/200+" while the total may still grow, or "12" when the total is unknown.
std::string progress_count(std::size_t started, std::optional<std::size_t> total, bool total_grows);
QString progress_count(const RunProgress& progress);
// The caption of the main window during a run (also what the task bar shows while it is
// minimised): count, file name, data set, then base_title.
QString progress_caption(const RunProgress& progress, const QString& base_title);
// The sub icon's tool tip during a run: data set, count and the full path, one per line.
QString progress_tool_tip(const RunProgress& progress);
// "続行しますか？" with the file just started on a line of its own (code page 932 in and out).
std::string continue_question(std::string_view file_cp932);

// The progress line of a command-line run on standard error: rewritten in place at most ten
// times a second, and nothing at all when standard error is not a terminal.
class TerminalProgress {
public:
    using Writer = std::function<void(std::string_view)>;
    using Clock = std::function<double()>;  // seconds on a monotonic clock

    // terminal: whether the output is a terminal; width: its columns.
    TerminalProgress(bool terminal, Writer write, Clock now, int width = 80);
    // On standard error, when it is a terminal.
    static TerminalProgress for_standard_error();

    // file is UTF-8 (the file just started, or what the run waits for). Shown at once unless
    // the last line is less than a tenth of a second old.
    // total_grows: more may be added to total (progress_count).
    void update(std::size_t started, std::optional<std::size_t> total, std::string_view file,
                bool total_grows = false);
    // Shows the last state if a newer one is pending, then ends the line.
    void finish();
    // Whether anything is shown at all (the output is a terminal).
    bool shown() const { return terminal_; }

    // The line itself (without the carriage return), cut to width columns.
    static std::string line(std::size_t started, std::optional<std::size_t> total,
                            std::string_view file, int width, bool total_grows = false);

private:
    void show();

    bool terminal_;
    Writer write_;
    Clock now_;
    int width_;
    std::optional<double> last_shown_;
    bool pending_ = false;
    std::size_t started_ = 0;
    std::optional<std::size_t> total_;
    bool total_grows_ = false;
    std::string file_;
};

}  // namespace tav
