/*
 * Builds the application's main window and turns its menus, toolbar and list into calls on the run
 * controller, the data-set editor and the help. The constructor makes the menus, then the client
 * area, and connects the run controller's signals last. Runs go out as a DataSetRecord read from
 * the list's selection, the editor or a resume plan, and their progress comes back by signals into
 * the caption, the sub icon's tool tip and the status area. Closing goes through may_close, which
 * asks the run controller first, brings the animation to rest and saves the settings before the
 * window goes.
 */
#include "app/shell/windows/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <memory>

#include "app/core/context.h"
#include "app/core/help.h"
#include "app/core/language.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/datasets/data_set_list.h"
#include "app/editor/window/data_set_editor.h"
#include "app/preview/window/preview_window.h"
#include "app/runlog/window/run_log_window.h"
#include "app/shell/resume.h"
#include "app/shell/windows/options_dialog.h"
#include "app/shell/windows/sub_icon.h"
#include "app/shell/windows/version_box.h"
#include "app/ui/fonts.h"
#include "app/ui/plain_header.h"
#include "app/ui/qt_text.h"
#include "app/ui/resources.h"
#include "app/ui/window_keys.h"
#include "platform/platform.h"

namespace tav {

namespace {

// One topic number serves all the menus: the actions carry it as data, and eventFilter passes it
// to the help.
constexpr int kHelpContext = 5000;
constexpr char kAppHelpFile[] = "TAV.HLP";
// The File menu is left out on purpose: its two stop items and the exit have to stay reachable
// while a run locks the rest.
constexpr const char* kLockedMenus[] = {"mm_run", "mm_data", "mm_setup", "mm_help"};

// Works in double, so value * numerator cannot overflow an int, and rounds to the nearest whole
// number: scaled(101, 3, 2) is 151.5 and gives 152. The caller must rule out a denominator of 0.
int scaled(int value, int numerator, int denominator) {
    return qRound(static_cast<double>(value) * numerator / denominator);
}

}  // namespace

// presenter_ gets *this before a single menu exists. Until build_menus has run, item() returns
// null, and lock_menus and set_stop_items use its result unchecked, so neither may be called that
// early.
MainWindow::MainWindow(AppContext& context, RunController& run, QWidget* parent)
    : QMainWindow(parent), context_(context), run_(run), presenter_(run, *this, context) {
    init_resources();
    setObjectName("tav_f1");
    setWindowTitle(base_title());
    build_menus();
    build_client_area();
    // F1 outside an open menu: the contents of the help.
    add_help_key(*this, [this] { show_help_contents(); });

    // Both forms of a picture are kept: the pixmap is what the sub icon takes, the icon is for the
    // window and the application.
    for (int i = 0; i < 2; ++i) {
        animation_images_[i] = animation_picture(i);
        icons_[i] = QIcon(animation_images_[i]);
    }
    setWindowIcon(icons_[0]);

    animation_timer_ = new QTimer(this);
    animation_timer_->setObjectName("Timer1");
    // One step a second, so the two pictures take two seconds to come round.
    animation_timer_->setInterval(1000);
    connect(animation_timer_, &QTimer::timeout, this, &MainWindow::animation_step);

    // The animation waits until start-up switches it on.
    animation_timer_->stop();
    connect_run();
}

MainWindow::~MainWindow() = default;

// menu() and item() find the menu later by the name set here. Caption and hint arrive as
// untranslated source texts and pass through tr at this point; the hint yields two texts, the tool
// tip and the status tip.
QMenu* MainWindow::add_menu(QMenuBar* bar, const char* name, const char* caption,
                            const char* hint) {
    QMenu* menu = bar->addMenu(tr(caption));
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    const HintParts parts = split_hint(tr(hint));
    menu->menuAction()->setToolTip(parts.tool_tip);
    menu->menuAction()->setStatusTip(parts.status_tip);
    // An open menu is a popup that takes the keyboard, so F1 does not reach the window's own help
    // key. The filter lets eventFilter see the key first.
    menu->installEventFilter(this);
    return menu;
}

// Makes an item that calls a handler without arguments; Qt drops the checked flag that triggered
// carries. The name must be unique among the menu items, since item() returns the first match.
QAction* MainWindow::add_item(QMenu* menu, const char* name, const char* caption, const char* hint,
                              void (MainWindow::*handler)()) {
    // Through the translation system: the Japanese texts are the source texts.
    QAction* action = menu->addAction(tr(caption));
    action->setObjectName(name);
    const HintParts parts = split_hint(tr(hint));
    action->setToolTip(parts.tool_tip);
    action->setStatusTip(parts.status_tip);
    action->setData(kHelpContext);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

// QT_TRANSLATE_NOOP leaves a literal as it is and marks it for the translation tools. Its context
// has to stay "tav::MainWindow", the one under which tr looks the text up in add_menu and
// add_item; with another context the menu would stay in the source language.
void MainWindow::build_menus() {
    auto* strip = new QWidget(this);
    strip->setObjectName("menu_strip");
    auto* bar = new QMenuBar(strip);
    bar->setObjectName("MainMenu1");
    QMenu* file = add_menu(bar, "mm_file", QT_TRANSLATE_NOOP("tav::MainWindow", "ファイル(&F)"),
                           QT_TRANSLATE_NOOP("tav::MainWindow", "ファイル関連"));
    add_item(file, "mm_file_stop", QT_TRANSLATE_NOOP("tav::MainWindow", "実行停止(&S)"),
             QT_TRANSLATE_NOOP("tav::MainWindow", "実行停止"), &MainWindow::stop_run);
    add_item(file, "mm_file_forcestop", QT_TRANSLATE_NOOP("tav::MainWindow", "強制停止(&F)"),
             QT_TRANSLATE_NOOP("tav::MainWindow", "強制停止"), &MainWindow::force_stop);
    file->addSeparator()->setObjectName("N2");
    add_item(file, "mm_file_end", QT_TRANSLATE_NOOP("tav::MainWindow", "終了(&X)"),
             QT_TRANSLATE_NOOP("tav::MainWindow", "終了"), &MainWindow::quit);
    QMenu* run = add_menu(bar, "mm_run", QT_TRANSLATE_NOOP("tav::MainWindow", "実行(&R)"),
                          QT_TRANSLATE_NOOP("tav::MainWindow", "実行"));
    add_item(run, "mm_run_normal", QT_TRANSLATE_NOOP("tav::MainWindow", "通常実行(&N)"),
             QT_TRANSLATE_NOOP("tav::MainWindow", "通常実行"), &MainWindow::run_normal);
    add_item(run, "mm_run_watch", QT_TRANSLATE_NOOP("tav::MainWindow", "監視実行(&W)"),
             QT_TRANSLATE_NOOP(
                 "tav::MainWindow",
                 "監視実行|実行したあと対象のフォルダを監視し、届いたファイルごとに起動します"),
             &MainWindow::run_watch);
    add_item(run, "mm_run_log", QT_TRANSLATE_NOOP("tav::MainWindow", "実行ログ(&L)"),
             QT_TRANSLATE_NOOP("tav::MainWindow", "実行ログ|実行したプログラムの記録を表示します"),
             &MainWindow::show_run_log);
    QMenu* data = add_menu(bar, "mm_data", QT_TRANSLATE_NOOP("tav::MainWindow", "データ(&D)"),
                           QT_TRANSLATE_NOOP("tav::MainWindow", "データ"));
    add_item(data, "mm_data_setnormal", QT_TRANSLATE_NOOP("tav::MainWindow", "通常セット(&S)"),
             QT_TRANSLATE_NOOP("tav::MainWindow", "通常セット"), &MainWindow::edit_data_sets);
    QMenu* setup = add_menu(bar, "mm_setup", QT_TRANSLATE_NOOP("tav::MainWindow", "設定(&O)"),
                            QT_TRANSLATE_NOOP("tav::MainWindow", "設定"));
    add_item(setup, "mm_setup_option", QT_TRANSLATE_NOOP("tav::MainWindow", "オプション(&O)"),
             QT_TRANSLATE_NOOP("tav::MainWindow", "オプション"), &MainWindow::open_options);

    // The Help menu stands at the right end, in a bar of its own beside the main one (a
    // corner widget of the bar would be missing from the accessibility tree).
    auto* help_bar = new QMenuBar(strip);
    help_bar->setObjectName("help_bar");
    // Keeps this bar inside the strip on platforms where Qt would otherwise hand it to a
    // system-wide menu bar.
    help_bar->setNativeMenuBar(false);
    QMenu* help = add_menu(help_bar, "mm_help", QT_TRANSLATE_NOOP("tav::MainWindow", "ヘルプ(&H)"),
                           QT_TRANSLATE_NOOP("tav::MainWindow", "ヘルプ関連"));
    add_item(help, "mm_help_contents", QT_TRANSLATE_NOOP("tav::MainWindow", "目次(&C)"),
             QT_TRANSLATE_NOOP("tav::MainWindow", "目次"), &MainWindow::show_help_contents);
    add_item(help, "mm_help_qa", QT_TRANSLATE_NOOP("tav::MainWindow", "Ｑ＆Ａ集(&Q)"),
             QT_TRANSLATE_NOOP("tav::MainWindow", "Ｑ＆Ａ集"), &MainWindow::show_help_questions);
    add_item(
        help, "mm_help_keyword", QT_TRANSLATE_NOOP("tav::MainWindow", "キーワードで検索(&S)..."),
        QT_TRANSLATE_NOOP("tav::MainWindow", "キーワードで検索"), &MainWindow::search_help_keyword);
    add_item(help, "mm_help_usehelp", QT_TRANSLATE_NOOP("tav::MainWindow", "ヘルプの使い方(&H)"),
             QT_TRANSLATE_NOOP("tav::MainWindow", "ヘルプの使い方"),
             &MainWindow::show_help_on_help);
    help->addSeparator()->setObjectName("N1");
    add_item(help, "mm_help_version", QT_TRANSLATE_NOOP("tav::MainWindow", "バージョン情報(&A)..."),
             QT_TRANSLATE_NOOP("tav::MainWindow", "バージョン情報"), &MainWindow::show_version_box);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The stretch of 1 gives the main bar all the spare width, which pushes the Help bar to the
    // right edge.
    row->addWidget(bar, 1);
    row->addWidget(help_bar);
    // The strip takes the place of the usual menu bar. QMainWindow::menuBar() must not be called
    // after this: it would find no QMenuBar here and put a new, empty one in the strip's place.
    // Use menu_bar() instead.
    setMenuWidget(strip);

    // add_item has set the number on the items; the titles of the five menus get it here.
    for (QMenu* m : {file, run, data, setup, help}) m->menuAction()->setData(kHelpContext);

    item("mm_file_end")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    // The state at start-up.
    set_stop_items(false, false);
    item("mm_help_usehelp")->setEnabled(true);
}

void MainWindow::build_client_area() {
    std::string data_file;
    const Paths& paths = context_.paths;
    // With no data path the file name stays empty. The model is made all the same, because the
    // list and the status area use data_sets_ without a null check.
    if (!paths.dat_path.empty()) platform::host_path(paths.dat_path, data_file);
    data_sets_ =
        new DataSetListModel(data_file, run_.log_path(), context_.settings.data_set_count, this);

    auto* client = new QWidget(this);
    client->setObjectName("client");
    // Shrunk to the menu, the window is the narrow bar of old: nothing below it holds it up.
    client->setMinimumSize(1, 1);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->setSpacing(2);
    tool_bar_ = new QToolBar(tr("データセット"), client);
    tool_bar_->setObjectName("tool_bar");
    layout->addWidget(tool_bar_);
    tool_bar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Captions and tips come in already translated, unlike those of add_item, and one text serves
    // as both tool tip and status tip.
    auto tool = [this](const char* name, const QString& caption, const QString& tip,
                       void (MainWindow::*handler)()) {
        QAction* action = tool_bar_->addAction(caption);
        action->setObjectName(name);
        action->setToolTip(tip);
        action->setStatusTip(tip);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    tool("tb_run", tr("実行"), tr("選んだデータセットを実行します"), &MainWindow::run_selected);
    tool("tb_edit", tr("編集"), tr("選んだデータセットをエディタで開きます"),
         &MainWindow::edit_selected);
    tool("tb_preview", tr("プレビュー"), tr("選んだデータセットが起動するものを表示します"),
         &MainWindow::preview_selected);
    tool("tb_log", tr("実行ログ"), tr("実行したプログラムの記録を表示します"),
         &MainWindow::show_run_log);

    list_ = new QTableView(client);
    list_->setObjectName("data_set_list");
    list_->setAccessibleName(tr("データセット"));
    list_->setHorizontalHeader(new PlainHeaderView(Qt::Horizontal, list_));
    list_->setVerticalHeader(new PlainHeaderView(Qt::Vertical, list_));
    // Setting the model also gives the view its selection model, which selected_data_set relies
    // on.
    list_->setModel(data_sets_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setWordWrap(false);
    list_->setTextElideMode(Qt::ElideLeft);  // a long path keeps its file name in view
    list_->verticalHeader()->hide();
    // Has to follow setModel, since the header has no sections to address before it. The target
    // column then takes whatever width the other columns leave.
    list_->horizontalHeader()->setSectionResizeMode(DataSetListModel::TargetColumn,
                                                    QHeaderView::Stretch);
    list_->horizontalHeader()->setHighlightSections(false);
    // Double-click or Enter: the data set in the editor.
    connect(list_, &QAbstractItemView::activated, this, [this] { edit_selected(); });
    // A reading of the files keeps the data set chosen.
    auto chosen = std::make_shared<int>(0);
    // The number is noted before the reset clears the selection, and is shared by both lambdas so
    // that it outlives this function. A number is kept rather than a row because rows can shift:
    // with data set 7 chosen, select_data_set(7) finds it in its new row. If 7 is gone nothing
    // gets selected, and the first row is taken instead.
    connect(data_sets_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this, chosen] { *chosen = selected_data_set(); });
    connect(data_sets_, &DataSetListModel::reloaded, this, [this, chosen] {
        list_->resizeColumnsToContents();
        if (*chosen > 0) select_data_set(*chosen);
        if (selected_data_set() == 0 && data_sets_->rowCount() > 0) list_->selectRow(0);
        // The newest logged run may have changed with the reading, and the idle status text can
        // come from it.
        show_run_status();
    });
    // The handler above covers later readings. For the rows the model has already, the widths are
    // set here and the first selection and the status text at the end of this method.
    list_->resizeColumnsToContents();
    layout->addWidget(list_, 1);

    auto* status = new QFrame(client);
    status->setObjectName("run_status");
    status->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* status_layout = new QVBoxLayout(status);
    status_layout->setContentsMargins(6, 4, 6, 4);
    progress_bar_ = new QProgressBar(status);
    progress_bar_->setObjectName("run_progress");
    progress_bar_->setAccessibleName(tr("進行状況"));
    progress_bar_->setTextVisible(true);
    status_label_ = new QLabel(status);
    status_label_->setObjectName("run_counts");
    status_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_label_->setWordWrap(true);  // the counts stay whole in a narrow window
    file_label_ = new QLabel(status);
    file_label_->setObjectName("run_file");
    file_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_layout->addWidget(progress_bar_);
    status_layout->addWidget(status_label_);
    status_layout->addWidget(file_label_);
    layout->addWidget(status);
    setCentralWidget(client);
    if (data_sets_->rowCount() > 0) list_->selectRow(0);
    show_run_status();
}

// Gives the data set's own number, not its row. An empty selection gives 0, and so does a row
// without a number, as toInt turns an invalid value into 0; callers treat 0 as "none".
int MainWindow::selected_data_set() const {
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return 0;
    return rows.front().data(DataSetListModel::kNumberRole).toInt();
}

// A number that the list does not hold leaves the selection as it was.
void MainWindow::select_data_set(int number) {
    const int row = data_sets_->row_of(number);
    if (row >= 0) list_->selectRow(row);
}

// With no row chosen this returns false without calling read_data_set, whose result of 0 means
// success. record may be used only after true.
bool MainWindow::read_selected(DataSetRecord& record) {
    const int number = selected_data_set();
    if (number <= 0) return false;
    return read_data_set(context_, number, record) == 0;
}

void MainWindow::run_selected() {
    DataSetRecord record{};
    if (read_selected(record)) run_.run_command(record);
}

// Serves the toolbar as well as a double-click or Enter in the list. With nothing chosen the
// editor opens without a particular data set.
void MainWindow::edit_selected() {
    const int number = selected_data_set();
    if (number <= 0) {
        edit_data_sets();
        return;
    }
    editor()->open_data_set_mode(number);
    // Closing the editor sets the model's count anew (see editor()), so the data set is looked up
    // again by its number, which still names it if the rows have changed.
    select_data_set(number);
}

void MainWindow::preview_selected() {
    DataSetRecord record{};
    if (read_selected(record)) PreviewWindow::show_preview(context_.settings, record, this);
}

void MainWindow::show_run_status() {
    // The list's reloaded handler is connected before the status widgets are made, so a call may
    // come while they are still null.
    if (progress_bar_ == nullptr) return;
    if (run_.engine_call_active()) {
        const RunProgress& p = run_.progress();
        progress_bar_->show();
        if (p.total && *p.total > 0) {
            progress_bar_->setRange(0, static_cast<int>(*p.total));
            // QProgressBar ignores a value outside its range, so a count beyond the total is cut
            // to it: with 12 started of 10 the bar stands at 10. The range must be set before the
            // value for the same reason.
            progress_bar_->setValue(static_cast<int>(std::min(p.started, *p.total)));
            progress_bar_->setFormat(progress_count(p));
        } else {
            // A known total of 0 ends up here as well.
            progress_bar_->setRange(0, 0);  // a total that is not known: busy
        }
        // Title and count go in through one arg call, which fills %2 and %3 in a single pass. With
        // chained calls a title such as "a%3" would have its own "%3" replaced by the count.
        status_label_->setText(
            tr("%1 %2 を実行中: 起動 %3").arg(p.data_set).arg(p.title, progress_count(p)));
        file_label_->setText(p.file);
        // Hidden while there is no file name, so that no blank line is left in the frame.
        file_label_->setVisible(!p.file.isEmpty());
        return;
    }
    progress_bar_->hide();
    file_label_->clear();
    file_label_->hide();
    // A run made since start-up comes first, with its own summary and the progress kept from its
    // end. Failing that, the newest run the list knows from the log is shown, and without one, a
    // text saying that there is no record.
    if (!run_.last_summary().isEmpty()) {
        const RunProgress& p = run_.finished_progress();
        status_label_->setText(
            tr("前回の実行: %1 %2  %3").arg(p.data_set).arg(p.title, run_.last_summary()));
    } else if (const std::optional<DataSetEntry>& last = data_sets_->newest_run()) {
        status_label_->setText(tr("前回の実行: %1 %2  %3 (%4)")
                                   .arg(last->number)
                                   .arg(last->title, DataSetListModel::last_run_text(*last),
                                        runlog::summary_text(last->counts)));
    } else {
        status_label_->setText(tr("実行の記録はありません。"));
    }
}

// The search goes through all descendants, so the Help menu in its separate bar is found too. An
// unknown name gives null.
QMenu* MainWindow::menu(const char* name) const { return findChild<QMenu*>(name); }

QMenuBar* MainWindow::menu_bar(const char* name) const { return findChild<QMenuBar*>(name); }

// Menu titles are tried first: "mm_run" gives the action that opens the Run menu, while
// "mm_file_stop" is no menu and is found among the actions. An unknown name gives null, which most
// callers here do not test, so a name changed in build_menus has to be changed at its users too.
QAction* MainWindow::item(const char* name) const {
    if (QMenu* m = menu(name)) return m->menuAction();
    for (QMenu* m : findChildren<QMenu*>()) {
        for (QAction* a : m->actions())
            if (a->objectName() == name) return a;
    }
    return nullptr;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // F1 on an open menu shows the menu topic of the help file.
    if (event->type() == QEvent::KeyPress && qobject_cast<QMenu*>(watched) != nullptr &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        // Returning true ends the key's journey here, so the menu does not handle it as well. The
        // cast to QKeyEvent above relies on the event type being tested before it.
        context_.help->context_number(kAppHelpFile, kHelpContext);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ------------------------------------------------------------------ run and stop

void MainWindow::connect_run() {
    // A run command keeps Qt's event loop waiting, and this is where repaints and a click on a
    // stop item get through. User commands can therefore arrive in the middle of a run, and
    // lock_menus is what holds back those that would start another.
    connect(&run_, &RunController::events_due, this, [] { QCoreApplication::processEvents(); });
    // The deferred close comes from inside the run command, so it is made after it.
    connect(&run_, &RunController::close_due, this, &QWidget::close, Qt::QueuedConnection);
    // How far a run has got: in the caption (which the task bar shows while the window is
    // minimised) and in the sub icon's tool tip.
    connect(&run_, &RunController::progress_changed, this, &MainWindow::show_run_progress);
    connect(&run_, &RunController::run_ended, this, &MainWindow::show_run_progress);
    // And in the status area below the list.
    connect(&run_, &RunController::run_started, this, &MainWindow::show_run_status);
    connect(&run_, &RunController::progress_changed, this, &MainWindow::show_run_status);
    // The run's summary is made once its engine call has returned.
    connect(&run_, &RunController::run_ended, this, &MainWindow::show_run_status,
            Qt::QueuedConnection);
}

QString MainWindow::base_title() { return tr("ＴＡＶ for WIN"); }

void MainWindow::show_run_progress() {
    // An inner call that has ended leaves the outer one's progress to its next launch.
    const bool running = run_.engine_call_active();
    setWindowTitle(running ? progress_caption(run_.progress(), base_title()) : base_title());
    // There is no sub icon before create_sub_icon, nor after a successful may_close. An empty text
    // takes the tool tip away.
    if (sub_icon_) sub_icon_->setToolTip(running ? progress_tool_tip(run_.progress()) : QString());
}

// Disabling a menu's title action blocks the whole menu and leaves the state of its items alone.
// The toolbar goes with them because it can start a run and open the editor too; it is null until
// build_client_area has made it.
void MainWindow::lock_menus(bool locked) {
    for (const char* name : kLockedMenus) item(name)->setEnabled(!locked);
    if (tool_bar_ != nullptr) tool_bar_->setEnabled(!locked);
}

void MainWindow::set_stop_items(bool stop_enabled, bool force_stop_enabled) {
    item("mm_file_stop")->setEnabled(stop_enabled);
    item("mm_file_forcestop")->setEnabled(force_stop_enabled);
}

void MainWindow::stop_run() {
    context_.boxes->show(
        BoxKind::InfoBeep,
        screen_text("tav::MainWindow", "現在実行中ですので、停止までしばらくお待ちください。"));
    run_.request_stop();
    // One request is enough, so the item goes grey. The forced stop keeps its state and remains at
    // hand if the run is slow to end.
    item("mm_file_stop")->setEnabled(false);
    item("mm_run")->setEnabled(false);
}

void MainWindow::force_stop() { run_.force_stop(); }

// Goes by way of closeEvent, so the menu command asks and saves just as the window's close button
// does.
void MainWindow::quit() { close(); }

// The editor is made once and then reused; as its parent, this window deletes it. One handed in
// through set_editor is returned as it is, without the connection made below.
DataSetEditor* MainWindow::editor() {
    if (editor_ == nullptr) {
        // Built in one go with no event processed meanwhile, so no command meets it half-built.
        editor_ = new DataSetEditor(context_, this);
        editor_->hide();
        // A data set stored behind the last one raised the count: the list shows it too.
        connect(editor_, &QDialog::finished, this,
                [this] { data_sets_->set_count(context_.settings.data_set_count); });
    }
    return editor_;
}

// A false result means that no data set was chosen, and chosen is then not used.
void MainWindow::run_normal() {
    DataSetRecord chosen{};
    if (editor()->open_run_mode(chosen)) run_.run_command(chosen);
}

void MainWindow::run_watch() {
    DataSetRecord chosen{};
    if (!editor()->open_run_mode(chosen)) return;
    RunController::WatchChoice choice;
    // The question is put the other way round from the flag: "Yes" means the present files too and
    // gives false; any other answer gives true. An unattended box answers "No", so it leads to a
    // watch for new files alone.
    choice.new_files_only =
        context_.boxes->show(BoxKind::AskYesNo,
                             screen_text("tav::MainWindow",
                                         "今あるファイルにも実行してから監視しますか？\n"
                                         "「いいえ」ではこれから届くファイルだけに実行します。")) !=
        kYes;
    choice.end_on_error = context_.settings.watch_ends_on_error != 0;
    // The setting is in seconds: 3 becomes 3000.
    choice.settle_milliseconds = context_.settings.watch_settle_seconds * 1000;
    run_.set_watch(choice);
    run_.run_command(chosen);
    // The choice stays with the controller until it is taken back. Without this line the next
    // normal run would turn into a watch as well.
    run_.set_watch(std::nullopt);
}

void MainWindow::show_run_log() {
    if (!run_log_window_) {
        // Made without a parent, so it is a top-level window of its own that can lie behind this
        // one; it belongs to the unique_ptr and is closed by may_close. The connection is made
        // here, once, so that a later show does not start a resume twice.
        run_log_window_ = std::make_unique<RunLogWindow>(run_.log_path());
        connect(run_log_window_.get(), &RunLogWindow::resume_requested, this,
                &MainWindow::resume_failed);
    } else {
        run_log_window_->reload();
    }
    run_log_window_->show();
    // A log window that is already open may be covered by others, and show() alone would leave it
    // there.
    run_log_window_->raise();
    run_log_window_->activateWindow();
}

void MainWindow::resume_failed(int data_set) {
    std::optional<ResumePlan> plan = confirm_resume(context_, data_set);
    // Without a plan there is nothing to resume, and no run starts.
    if (!plan) return;
    run_.run_command(plan->record, plan->base);
    // Brings the resumed run into the log window. The check is needed because this method is
    // public and can be called before the log was ever opened.
    if (run_log_window_) run_log_window_->reload();
}

void MainWindow::edit_data_sets() { editor()->open_data_set_mode(); }

void MainWindow::open_options() {
    auto dialog = std::make_unique<OptionsDialog>(context_, this);
    dialog->setWindowModality(Qt::WindowModal);  // its help window stays usable
    centre_on_screen(*dialog);
    const int result = dialog->exec();
    // Leaves the timer as it is.
    if (result == OptionsDialog::kCancel) return;
    if (result == OptionsDialog::kOk) {
        // The flag is a negative one: 0 means that the icon is animated. The change takes effect
        // at once rather than at the next start.
        if (context_.settings.no_icon_animation == 0) {
            animation_timer_->start();
        } else {
            animation_timer_->stop();
        }
        return;
    }
    context_.boxes->show(BoxKind::Error,
                         screen_text("tav::MainWindow", "このエラーは通常でません"));
}

void MainWindow::show_help_contents() { help_jump(*context_.help, "MAIN"); }

void MainWindow::show_help_questions() { context_.help->contents("ZODUV.HLP"); }

void MainWindow::search_help_keyword() { context_.help->keyword_search(kAppHelpFile); }

void MainWindow::show_help_on_help() { context_.help->help_on_help(); }

void MainWindow::show_version_box() {
    auto box = std::make_unique<VersionBox>(this);
    box->set_panel_colour(qcolor_from_colour(context_.settings.panel_colour));
    centre_on_screen(*box);
    box->exec();
    // The colour is taken back however the box was closed. It reaches the settings file when
    // may_close saves.
    context_.settings.panel_colour = colour_from_qcolor(box->panel_colour());
}

// -------------------------------------------------------------------- animation

void MainWindow::animation_step() {
    // From here on each path must reach end_animation_step, because may_close waits for a step
    // that has begun. For this reason the cases below set a flag instead of returning early.
    if (!presenter_.begin_animation_step()) return;
    if (context_.settings.no_icon_animation == 0) {
        const QIcon& icon = icons_[animation_frame_];
        bool advance = true;
        if (context_.screen.windows_95_or_later == 0) {
            // Only the minimised program shows its icon there.
            if (isMinimized()) {
                setWindowIcon(icon);
            } else {
                // Nothing was shown, so the frame stays and the same picture comes up once the
                // window is minimised.
                advance = false;
            }
        } else {
            setWindowIcon(icon);
            QApplication::setWindowIcon(icon);
        }
        if (advance) {
            // Comes before the frame moves on, so that the sub icon and the window show the same
            // picture.
            if (sub_icon_) sub_icon_->set_picture(animation_images_[animation_frame_]);
            // Switches between the two pictures: 0 becomes 1, and 1 becomes 0 because 2 is past
            // the last index.
            animation_frame_ = animation_frame_ + 1 > 1 ? 0 : animation_frame_ + 1;
        }
    }
    presenter_.end_animation_step();
}

void MainWindow::create_sub_icon() {
    sub_icon_ = std::make_unique<SubIcon>(animation_images_[0]);
    sub_icon_->show();
    // The stacking applies to every window of the program.
    const int stacking = context_.settings.window_stacking;
    sub_icon_->apply_stacking(stacking);
    const Qt::WindowFlags flags = stacking_flags(windowFlags(), stacking);
    if (flags != windowFlags()) {
        // Qt hides a window whose flags are changed, so its visibility is noted first and restored
        // after. Unchanged flags skip this, which spares the window a needless blink.
        const bool visible = isVisible();
        setWindowFlags(flags);
        if (visible) show();
    }
}

// ------------------------------------------------------------------ geometry

void MainWindow::set_top(int v) { move(pos().x(), v); }
void MainWindow::set_left(int v) { move(v, pos().y()); }
// The size is that of the window without its frame, whereas move and pos above count the frame in.
void MainWindow::set_width(int v) { resize(v, QWidget::height()); }
void MainWindow::set_height(int v) { resize(QWidget::width(), v); }
int MainWindow::top() const { return pos().y(); }
int MainWindow::left() const { return pos().x(); }
// The qualifier is needed: this class's width() hides the one of QWidget, and a plain call would
// run into itself without end. The same holds for height().
int MainWindow::width() const { return QWidget::width(); }
int MainWindow::height() const { return QWidget::height(); }

void MainWindow::scale(int numerator, int denominator) {
    // Equal values would change nothing, and the test for zero or less also keeps scaled from
    // dividing by 0.
    if (numerator == denominator || numerator <= 0 || denominator <= 0) return;
    move(scaled(pos().x(), numerator, denominator), scaled(pos().y(), numerator, denominator));
    resize(scaled(QWidget::width(), numerator, denominator),
           scaled(QWidget::height(), numerator, denominator));
    QFont f = font();
    // A font sized in points reports a pixel size of -1, so its point size is scaled instead. From
    // 96 to 120, 12 pixels become 15 and 9 points become 11.25. The lower bound of 1 is there
    // because Qt refuses a pixel size of 0.
    if (f.pixelSize() > 0) {
        f.setPixelSize(std::max(1, scaled(f.pixelSize(), numerator, denominator)));
    } else {
        f.setPointSizeF(f.pointSizeF() * numerator / denominator);
    }
    setFont(f);
}

// ---------------------------------------------------------------------- close

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window that is shown again is no longer closing. The show() in create_sub_icon passes
    // through here too.
    presenter_.end_closing();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (may_close()) {
        event->accept();
    } else {
        event->ignore();
    }
}

bool MainWindow::may_close() {
    // A refusal leaves everything untouched. If the controller has put the close off, its
    // close_due signal calls close() later and the whole check runs again.
    if (run_.request_close() != RunController::CloseAnswer::Allowed) return false;
    // Remembered for the failure below, so that an animation that was switched off is not started
    // by it.
    const bool timer_was_on = animation_timer_->isActive();
    presenter_.begin_closing();
    animation_timer_->stop();
    // After this no step is under way and the timer starts no new one, so the sub icon can be read
    // and then deleted without a step using it.
    presenter_.wait_for_animation_step();

    try {
        // Without a settings file nothing is saved and the close still goes ahead.
        if (IniFile* ini = context_.settings_file.get()) {
            save_settings(*ini, context_.settings, context_.screen, this);
            // Has to come before sub_icon_ is reset below, while the icon still has a position to
            // save.
            save_sub_icon_position(*ini, sub_icon_.get());
        }
    } catch (const IniWriteError& error) {
        // The general error handler: the message, and the window stays open and animated.
        presenter_.end_closing();
        if (timer_was_on) animation_timer_->start();
        context_.boxes->show(BoxKind::Error, error.what());
        return false;
    }
    sub_icon_.reset();
    presenter_.end_closing();
    // "終了" ends the program with all of its windows (the log, the help, a preview).
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible()) window->close();
    return true;
}

}  // namespace tav
