// The log window: the run log as a table (newest run first) with a filter for failed
// launches, sorting by column, copying of the selected lines and a help page of its own.
#pragma once

#include <QWidget>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

namespace tav {

namespace runlog {
class FailedLaunchFilter;
class FileWatch;
class LogModel;
}  // namespace runlog

class RunLogWindow : public QWidget {
    Q_OBJECT
public:
    // The help topic of the window.
    static constexpr char kHelpTopic[] = "MENU_RUN_LOG";

    // log_path: TAV.LOG (UTF-8 path).
    explicit RunLogWindow(std::string log_path, QWidget* parent = nullptr);
    ~RunLogWindow() override;

    // Reads the log again and shows it, keeping the selected lines selected. The window also
    // does so by itself whenever the log (or its older file) changes.
    void reload();
    void set_failed_only(bool failed_only);
    // Puts the log lines of the selected rows on the clipboard, in the order shown.
    void copy_selected();
    void show_help();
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
    runlog::LogModel* model_ = nullptr;
    runlog::FailedLaunchFilter* filter_ = nullptr;
    QTableView* table_ = nullptr;
    QCheckBox* failed_only_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* resume_button_ = nullptr;
    runlog::FileWatch* watch_ = nullptr;
};

}  // namespace tav
