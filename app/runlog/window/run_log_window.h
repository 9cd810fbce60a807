// The log window: the run log as a table (newest run first) with a filter for failed
// launches, sorting by column, copying of the selected lines and a help page of its own.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace tav {

namespace runlog {
class FailedLaunchFilter;
class FileWatch;
class LogModel;
}  // namespace runlog

class HelpViewer;

class RunLogWindow : public QWidget {
    Q_OBJECT
public:
    // The help topic of the window.
    static constexpr char kHelpTopic[] = "MENU_RUN_LOG";
    // The most of a launch's kept output that the pane shows (the start of a larger file).
    static constexpr uint64_t kShownOutputBytes = 256 * 1024;

    // log_path: TAV.LOG (UTF-8 path); help shows the window's help page.
    RunLogWindow(std::string log_path, HelpViewer& help, QWidget* parent = nullptr);
    ~RunLogWindow() override;

    // Reads the log again and shows it, keeping the selected lines selected. The window also
    // does so by itself whenever the log (or its older file) changes.
    void reload();
    void set_failed_only(bool failed_only);
    // Puts the log lines of the selected rows on the clipboard, in the order shown.
    void copy_selected();
    void show_help();
    // Shows the kept output of the current launch below the table (nothing when it kept
    // none), and enables "出力を開く".
    void show_current_output();
    // "出力を開く": the current launch's output file in the desktop's program for text.
    void open_output();
    // The host path of the current launch's output file, or empty.
    std::string current_output_path() const;
    QPlainTextEdit* output_view() const { return output_view_; }
    // The data set of the run of the first selected row (0 without a selection).
    int selected_data_set() const;
    // "失敗分を再実行": asks for a resume of the selected run's data set.
    void request_resume();

    QTableView* table() const { return table_; }
    runlog::LogModel* model() const { return model_; }
    runlog::FailedLaunchFilter* filter() const { return filter_; }
    QLabel* summary() const { return summary_; }

signals:
    // A resume of the data set is asked for; the program's run does it (with its question).
    void resume_requested(int data_set);

private:
    void update_summary();

    std::string log_path_;
    HelpViewer& help_;
    runlog::LogModel* model_ = nullptr;
    runlog::FailedLaunchFilter* filter_ = nullptr;
    QTableView* table_ = nullptr;
    QCheckBox* failed_only_ = nullptr;
    QLabel* summary_ = nullptr;
    QPlainTextEdit* output_view_ = nullptr;
    QPushButton* open_output_ = nullptr;
    QPushButton* resume_button_ = nullptr;
    runlog::FileWatch* watch_ = nullptr;
};

}  // namespace tav
