// The main window: the menu bar with every command of TAV, the animation timer, and the
// close request that saves the settings.
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QPixmap>
#include <array>
#include <cstdint>
#include <memory>

#include "app/core/settings.h"
#include "app/run/run.h"
#include "app/shell/windows/window_run_presenter.h"

class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QTableView;
class QTimer;
class QToolBar;

namespace tav {

class DataSetEditor;
class DataSetListModel;
class RunLogWindow;
class SubIcon;

class MainWindow : public QMainWindow, public WindowGeometry {
    Q_OBJECT
public:
    // The window shows the runs of run (through its presenter) and sends it the stop and
    // close requests.
    // The window shows and changes context (its settings, data sets, boxes and help), which
    // must outlive it.
    MainWindow(AppContext& context, RunController& run, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The data-set editor that the Run and Data commands open: built, whole, by the first of
    // them (not at start-up, so the window paints without waiting for it), hidden until then.
    DataSetEditor* editor();
    void set_editor(DataSetEditor* editor) { editor_ = editor; }
    // Creates and shows the sub icon with the stacking of window_stacking.
    void create_sub_icon();
    SubIcon* sub_icon() const { return sub_icon_.get(); }
    WindowRunPresenter& run_presenter() { return presenter_; }

    // A menu item by its name ("mm_file_stop"; the top-level items by their menu's name).
    QAction* item(const char* name) const;
    QMenu* menu(const char* name) const;
    // The bar of the menus ("MainMenu1") and the one of the Help menu beside it ("help_bar").
    QMenuBar* menu_bar(const char* name = "MainMenu1") const;
    QTimer* animation_timer() const { return animation_timer_; }
    int animation_frame() const { return animation_frame_; }
    const QIcon& animation_icon(int index) const { return icons_[index & 1]; }
    // A close asked for while a force-stopped engine call was still unwinding; it is made
    // once that call has returned.
    bool close_pending() const { return run_.close_pending(); }

    // Menu handlers.
    void stop_run();
    void force_stop();
    void quit();
    void run_normal();
    // "監視実行": the run of a data set that then watches its folders.
    void run_watch();
    // "実行ログ": the log window, read anew each time.
    void show_run_log();
    // "失敗分を再実行" of the log window: the question, then the resume of data_set.
    void resume_failed(int data_set);
    RunLogWindow* run_log_window() const { return run_log_window_.get(); }
    void edit_data_sets();
    void open_options();
    void show_help_contents();
    void show_help_questions();
    void search_help_keyword();
    void show_help_on_help();
    void show_version_box();
    // The list of data sets below the menu, its toolbar and the status of the run.
    DataSetListModel* data_sets() const { return data_sets_; }
    QTableView* data_set_list() const { return list_; }
    QToolBar* tool_bar() const { return tool_bar_; }
    // The number of the data set chosen in the list, 0 when none is.
    int selected_data_set() const;
    void select_data_set(int number);
    // The toolbar's commands on the chosen data set: run it as stored, open it in the editor,
    // preview it.
    void run_selected();
    void edit_selected();
    void preview_selected();
    // The status area: the run's progress while one runs, else the last run's summary.
    void show_run_status();
    QProgressBar* run_progress_bar() const { return progress_bar_; }
    QLabel* run_status_label() const { return status_label_; }
    QLabel* run_file_label() const { return file_label_; }

    // One animation step.
    void animation_step();
    // The caption and the sub icon's tool tip: the run's progress during a run, else the
    // window's own caption and no tool tip.
    void show_run_progress();
    static QString base_title();
    // The menus that a run locks (Run, Data, Setup, Help and the toolbar).
    void lock_menus(bool locked);
    // "実行停止" and "強制停止".
    void set_stop_items(bool stop_enabled, bool force_stop_enabled);

    // WindowGeometry: the window's frame position and its size.
    void set_top(int v) override;
    void set_left(int v) override;
    void set_width(int v) override;
    void set_height(int v) override;
    int top() const override;
    int left() const override;
    int width() const override;
    int height() const override;
    void scale(int numerator, int denominator) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_menus();
    void build_client_area();
    // The chosen data set as stored; false (a message shown) when it cannot be read.
    bool read_selected(DataSetRecord& record);
    void connect_run();
    QAction* add_item(QMenu* menu, const char* name, const char* caption, const char* hint,
                      void (MainWindow::*handler)());
    QMenu* add_menu(QMenuBar* bar, const char* name, const char* caption, const char* hint);
    // True when the window may close (saves the settings first).
    bool may_close();

    AppContext& context_;
    RunController& run_;
    WindowRunPresenter presenter_;
    DataSetEditor* editor_ = nullptr;
    std::unique_ptr<SubIcon> sub_icon_;
    std::unique_ptr<RunLogWindow> run_log_window_;
    DataSetListModel* data_sets_ = nullptr;
    QTableView* list_ = nullptr;
    QToolBar* tool_bar_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    QLabel* status_label_ = nullptr;
    QLabel* file_label_ = nullptr;
    QTimer* animation_timer_ = nullptr;
    std::array<QPixmap, 2> animation_images_;
    std::array<QIcon, 2> icons_;
    uint8_t animation_frame_ = 0;
};

}  // namespace tav
