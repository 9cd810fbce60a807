/*
 * Builds the data-set editor window control by control and keeps it in step with a rules object
 * that holds the real values. A change by the user goes from the control's signal to a setter or
 * button handler of the rules. Afterwards refresh copies the rules' values, enabled states and
 * captions back into the controls, with signals blocked so that this copy does not look like a new
 * change. The opening routines prepare a mode first, then run the window modally; showing it tells
 * the rules so, and finish tells them before the dialog ends. An event filter on the whole
 * application feeds the hint line and holds back tool tips.
 */
#include "app/editor/window/data_set_editor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QVBoxLayout>
#include <QValidator>

#include "app/core/context.h"
#include "app/core/language.h"
#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/editor/editor.h"
#include "app/preview/window/preview_window.h"
#include "app/ui/fonts.h"
#include "app/ui/qt_text.h"
#include "app/ui/window_keys.h"
#include "platform/platform.h"

namespace tav {

namespace {

// A text of the window (marked with QT_TRANSLATE_NOOP in this context where it is written)
// in the language on screen.
QString qs(const char* source) { return QCoreApplication::translate("tav::DataSetEditor", source); }
// A font family name, never translated.
QString from_cp932(std::string_view text) { return QString::fromStdString(platform::utf8(text)); }
// The result tells whether the text has a code page 932 form. The validator below depends on it to
// refuse input; the text handler in connect_values leaves it unchecked, because typed text has
// passed that validator by then.
bool to_cp932(const QString& text, std::string& out) {
    return platform::utf8_to_cp932(text.toStdString(), out);
}

// Limits a line edit to what its field holds: text with a code page 932 form of at most
// limit bytes.
class Cp932Validator final : public QValidator {
public:
    // limit counts bytes of the code page 932 form, not characters; parent owns the validator.
    Cp932Validator(std::size_t limit, QObject* parent) : QValidator(parent), limit_(limit) {}
    // Answers Invalid rather than Intermediate, so the line edit refuses the keystroke or paste at
    // once and keeps its old text. With a limit of 255, 127 double-byte characters take 254 bytes:
    // one more single-byte character still fits, while another double-byte one would make 256 and
    // is refused.
    State validate(QString& input, int&) const override {
        std::string bytes;
        if (!to_cp932(input, bytes) || bytes.size() > limit_) return Invalid;
        return Acceptable;
    }

private:
    std::size_t limit_;
};

// A number field whose text that is not a whole number reads as its lowest value.
class NumberField final : public QSpinBox {
public:
    // max_length counts the characters that can be typed. It must be enough for the longest number
    // of the range set later, because a line edit also cuts text that the program puts in.
    NumberField(int max_length, QWidget* parent) : QSpinBox(parent) {
        lineEdit()->setMaxLength(max_length);
    }
    // Accepts whatever fits the length, letters and an empty text included, where a plain spin box
    // would refuse them. The meaning of such a text is settled in valueFromText, so the two
    // overrides belong together.
    QValidator::State validate(QString& input, int&) const override {
        return input.size() <= lineEdit()->maxLength() ? QValidator::Acceptable
                                                       : QValidator::Invalid;
    }
    // Runs on the typed text each time the spin box needs its value, with the range in force at
    // that moment. In a field from 1 to 9999, "12345" gives 9999 and "abc" gives 1.
    int valueFromText(const QString& text) const override {
        return number_field_value(text.toStdString(), minimum(), maximum());
    }
};

// The file dialog of the window (its object name stays OpenDialog1), built when it is first
// used: it is the costliest part of the window, and most openings of the editor never browse.
class QtFileDialog final : public FileDialog {
public:
    // Keeps only the two references it needs and builds no dialog yet. The message boxes and the
    // parent window must outlive this object.
    QtFileDialog(MessageBoxes& boxes, QWidget* parent) : boxes_(boxes), parent_(parent) {}
    // Builds the dialog on the first call and returns the same one afterwards, so what choose sets
    // on it stays until the next choose. The parent window deletes it, which is why nothing here
    // does.
    QFileDialog* dialog() {
        if (dialog_ == nullptr) {
            dialog_ = new QFileDialog(parent_);
            dialog_->setObjectName("OpenDialog1");
            dialog_->setFileMode(QFileDialog::ExistingFile);
            dialog_->setAcceptMode(QFileDialog::AcceptOpen);
            dialog_->setOption(QFileDialog::DontUseNativeDialog);
        }
        return dialog_;
    }
    // Title, filters and history are set anew on each call, because the browse buttons share one
    // dialog and the previous caller's settings would otherwise still be there. The call blocks
    // until the user answers; true means that path holds the code page 932 name.
    bool choose(std::string_view title, std::string_view filter,
                const std::vector<std::string>& history, std::string& path) override {
        QFileDialog* d = dialog();
        d->setWindowTitle(from_cp932(title));
        d->setNameFilters(qt_name_filters(filter));
        QStringList names;
        for (const std::string& h : history) names << from_cp932(h);
        d->setHistory(names);
        // A cancelled dialog and an accepted one without a selection count the same. The second
        // test also protects first() below, which must not be called on an empty list.
        if (d->exec() != QDialog::Accepted || d->selectedFiles().isEmpty()) return false;
        // A name that exists on disk may still have no code page 932 form that reads back as the
        // same name. The user is told, and the caller then sees the same false as for a cancel, so
        // it needs no error path of its own.
        if (!cp932_file_name(d->selectedFiles().first().toStdString(), path)) {
            // The system names files in code page 932 only, and must name this one.
            boxes_.show(BoxKind::Error,
                        screen_text("tav::DataSetEditor", "このファイル名は使用できません"));
            return false;
        }
        return true;
    }

private:
    MessageBoxes& boxes_;
    QWidget* parent_;
    QFileDialog* dialog_ = nullptr;  // owned by the window
};

// The hint is translated as one text and split afterwards, so a translation has to keep the "|"
// between its two parts. The tool tip part can be held back by eventFilter; the status tip part is
// what eventFilter writes to the hint line.
void set_hint(QWidget* w, const char* source) {
    const HintParts parts = split_hint(qs(source));
    w->setToolTip(parts.tool_tip);
    w->setStatusTip(parts.status_tip);
}

}  // namespace

// Plain pointers to the controls, which their Qt parents own. The arrays are indexed by the value
// of the matching enum, so texts[3] is TextField::target_group. refresh and the connect routines
// use the pointers without a null test, so the Builder must have filled them first.
struct DataSetEditor::Ui {
    NumberField* number = nullptr;
    std::array<QLineEdit*, kTextFields> texts{};
    std::array<QGroupBox*, kRadioGroups> radio_boxes{};
    std::array<QButtonGroup*, kRadioGroups> radio_groups{};
    std::array<QCheckBox*, kBoxes> boxes{};
    QPushButton *browse_program = nullptr, *browse_target_group = nullptr,
                *browse_linked_name = nullptr;
    QGroupBox *relation_group = nullptr, *attribute_group = nullptr, *wait_group = nullptr;
    QFrame* attribute_frame = nullptr;
    QRadioButton *wait_for_answer = nullptr, *wait_for_time = nullptr;
    NumberField* wait_seconds = nullptr;
    QGroupBox* limit_group = nullptr;
    NumberField* max_running = nullptr;
    QGroupBox* time_limit_group = nullptr;
    NumberField* time_limit = nullptr;
    QCheckBox* keep_output = nullptr;
    QStackedWidget* pages = nullptr;
    QTabBar* tabs = nullptr;
    QLabel* hint_line = nullptr;
    QFrame* button_panel = nullptr;
    QPushButton *run_button = nullptr, *store_button = nullptr, *clear_button = nullptr,
                *close_button = nullptr, *help_button = nullptr, *preview_button = nullptr;
};

// The dialog is made before the rules because they take a reference to it. Moving the unique_ptr
// into own_dialog_ afterwards leaves the object at its address, so that reference stays good.
// context.boxes must already be set, as it is dereferenced here.
DataSetEditor::DataSetEditor(AppContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    auto dialog = std::make_unique<QtFileDialog>(*context.boxes, this);
    rules_ = std::make_unique<DataSetRules>(context, *dialog);
    own_dialog_ = std::move(dialog);
    build();
}

// Uses the caller's dialog, for example a scripted one, without taking ownership: it has to live
// as long as this window.
DataSetEditor::DataSetEditor(AppContext& context, FileDialog& dialog, QWidget* parent)
    : QDialog(parent), context_(context), rules_(std::make_unique<DataSetRules>(context, dialog)) {
    build();
}

// The filter goes before the members do, since eventFilter reads the rules and the controls. qApp
// is null when the application object has already been destroyed.
DataSetEditor::~DataSetEditor() {
    if (qApp) qApp->removeEventFilter(this);
}

// A change made directly through this reference reaches the rules but not the controls, which show
// it at the next refresh.
DataSetRules& DataSetEditor::rules() { return *rules_; }

// Builds the window's controls page by page; each control is kept in the window's Ui.
struct DataSetEditor::Builder {
    // Both references serve only while build() runs; the Builder owns nothing.
    DataSetEditor& window;
    Ui& u;

    // Makes the line edit for one text, limits it to the bytes its field can hold and records it
    // under f. It starts as a child of the window; the layout that takes it in moves it to the
    // page. It has no accessible name yet: label() or the caller gives it one.
    QLineEdit* edit(TextField f, const char* name) {
        auto* e = new QLineEdit(&window);
        e->setObjectName(name);
        e->setValidator(new Cp932Validator(kTextFieldBytes, e));
        u.texts[static_cast<std::size_t>(f)] = e;
        return e;
    }
    // Button ids count from 0 in the order of items, and these ids are the item numbers that
    // set_radio and radio() exchange with the rules. Reordering the captions therefore changes
    // what a stored number means, and their count has to agree with kRadioItems. The four items of
    // linked_position get the ids 0 to 3.
    QGroupBox* radio_group(RadioGroup g, const char* name, const char* caption,
                           std::initializer_list<const char*> items, QWidget* parent) {
        auto* box = new QGroupBox(qs(caption), parent);
        box->setObjectName(name);
        auto* layout = new QVBoxLayout(box);
        auto* group = new QButtonGroup(box);
        group->setObjectName(QString(name) + "_items");
        int id = 0;
        for (const char* item : items) {
            auto* b = new QRadioButton(qs(item), box);
            group->addButton(b, id++);
            layout->addWidget(b);
        }
        // An exclusive group starts with nothing ticked. Item 0 matches the zero that the rules
        // start with, and no signal is connected yet, so this does not count as a change.
        group->button(0)->setChecked(true);
        u.radio_boxes[static_cast<std::size_t>(g)] = box;
        u.radio_groups[static_cast<std::size_t>(g)] = group;
        return box;
    }
    // Records the box under its enum value, which connect_values later casts back from the array
    // index when it reports a tick.
    QCheckBox* box(Box b, const char* name, const char* caption, QWidget* parent) {
        auto* c = new QCheckBox(qs(caption), parent);
        c->setObjectName(name);
        u.boxes[static_cast<std::size_t>(b)] = c;
        return c;
    }
    static QPushButton* button(const char* name, const char* caption, QWidget* parent) {
        auto* b = new QPushButton(qs(caption), parent);
        b->setObjectName(name);
        return b;
    }
    // A caption for field: also the field's name for the accessibility tree.
    static QLabel* label(const char* caption, QWidget* field, QWidget* parent) {
        auto* l = new QLabel(qs(caption), parent);
        l->setBuddy(field);
        field->setAccessibleName(qs(caption));
        return l;
    }
    // The page number is the order of these calls, and refresh uses the same number for the tab,
    // so pages and tab captions must stay in one order. The page is made without a parent; the
    // stacked widget takes ownership.
    QWidget* add_page(const char* name) {
        auto* page = new QWidget;
        page->setObjectName(name);
        u.pages->addWidget(page);
        return page;
    }

    // "ＮＯ．" with the number and the title.
    QHBoxLayout* head() {
        auto* head = new QHBoxLayout;
        // Room for any number a user may type, so one past the highest is limited to it
        // rather than cut to its first digits.
        u.number = new NumberField(9, &window);
        head->addWidget(
            label(QT_TRANSLATE_NOOP("tav::DataSetEditor", "ＮＯ．"), u.number, &window));
        u.number->setObjectName("no1");
        // Raises the spin box from its default 0 to 1, the number the rules start with as well.
        u.number->setRange(kNumberLow, kNumberHigh);
        u.number->setSingleStep(1);
        head->addWidget(u.number);
        QLineEdit* title = edit(TextField::title, "title1");
        // The title has no caption label beside it, so its accessible name is given here instead
        // of by label().
        title->setAccessibleName(qs(QT_TRANSLATE_NOOP("tav::DataSetEditor", "タイトル")));
        head->addWidget(title, 1);
        return head;
    }
    // "実行": the program, the texts around the file name and the target files.
    void run_page() {
        // Column 0 holds the captions, column 1 the fields and column 2 the browse buttons of the
        // first and third rows.
        QWidget* page = add_page("page_run");
        auto* grid = new QGridLayout(page);
        {
            QLineEdit* field = edit(TextField::program, "fn_call1");
            grid->addWidget(
                label(QT_TRANSLATE_NOOP("tav::DataSetEditor", "実行ファイル名"), field, page), 0,
                0);
            grid->addWidget(field, 0, 1);
        }
        u.browse_program =
            button("cf_fn_call1", QT_TRANSLATE_NOOP("tav::DataSetEditor", "参照(&B)"), page);
        grid->addWidget(u.browse_program, 0, 2);
        {
            QLineEdit* field = edit(TextField::command_before, "cmd_f1");
            grid->addWidget(
                label(QT_TRANSLATE_NOOP("tav::DataSetEditor", "コマンドライン前"), field, page), 1,
                0);
            grid->addWidget(field, 1, 1);
        }
        {
            QLineEdit* field = edit(TextField::target_group, "fn1");
            grid->addWidget(
                label(QT_TRANSLATE_NOOP("tav::DataSetEditor", "対象ファイル群"), field, page), 2,
                0);
            grid->addWidget(field, 2, 1);
        }
        u.browse_target_group =
            button("cf_fn1", QT_TRANSLATE_NOOP("tav::DataSetEditor", "追加(&D)"), page);
        grid->addWidget(u.browse_target_group, 2, 2);
        {
            QLineEdit* field = edit(TextField::command_after, "cmd_b1");
            grid->addWidget(
                label(QT_TRANSLATE_NOOP("tav::DataSetEditor", "コマンドライン後"), field, page), 3,
                0);
            grid->addWidget(field, 3, 1);
        }
        // The empty row 4 takes up the spare height, so the fields stay together at the top of the
        // page.
        grid->setRowStretch(4, 1);
    }
    // "実行関連": the wildcard expansion, where the data set runs and the options of sbatch.
    void run_related_page() {
        QWidget* page = add_page("page_run_related");
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(
            radio_group(RadioGroup::strict_wildcard, "rg_wc1",
                        QT_TRANSLATE_NOOP("tav::DataSetEditor", "ワイルドカード厳密展開"),
                        {QT_TRANSLATE_NOOP("tav::DataSetEditor", "しない"),
                         QT_TRANSLATE_NOOP("tav::DataSetEditor", "する")},
                        page));
        layout->addWidget(radio_group(RadioGroup::run_on, "rg_run_on1",
                                      QT_TRANSLATE_NOOP("tav::DataSetEditor", "実行先"),
                                      {QT_TRANSLATE_NOOP("tav::DataSetEditor", "このコンピュータ"),
                                       QT_TRANSLATE_NOOP("tav::DataSetEditor", "Slurm クラスタ")},
                                      page));
        auto* options = new QHBoxLayout;
        // refresh has no enabled state for this field, so options can be typed whichever place to
        // run is chosen.
        QLineEdit* field = edit(TextField::slurm_options, "slurm_options1");
        // A placeholder is an example shown in the empty field, not its text: the rules still
        // receive nothing until something is typed.
        field->setPlaceholderText(QStringLiteral("--partition=gpu --mem=4G"));
        options->addWidget(
            label(QT_TRANSLATE_NOOP("tav::DataSetEditor", "sbatch の追加オプション"), field, page));
        options->addWidget(field, 1);
        layout->addLayout(options);
        layout->addStretch(1);
    }
    // "連動": the linked file name and its position.
    void linked_page() {
        QWidget* page = add_page("page_linked");
        auto* grid = new QGridLayout(page);
        grid->addWidget(radio_group(RadioGroup::use_linked, "rg_syn1",
                                    QT_TRANSLATE_NOOP("tav::DataSetEditor", "連動ファル名の使用"),
                                    {QT_TRANSLATE_NOOP("tav::DataSetEditor", "しない"),
                                     QT_TRANSLATE_NOOP("tav::DataSetEditor", "する")},
                                    page),
                        0, 0);
        // Covers columns 1 and 2, the width of the field and the button in the row below.
        grid->addWidget(
            radio_group(RadioGroup::linked_position, "rg_syn2",
                        QT_TRANSLATE_NOOP("tav::DataSetEditor", "連動ファイル名の位置"),
                        {QT_TRANSLATE_NOOP("tav::DataSetEditor", "コマンドライン前　の直前"),
                         QT_TRANSLATE_NOOP("tav::DataSetEditor", "コマンドライン前　の直後"),
                         QT_TRANSLATE_NOOP("tav::DataSetEditor", "コマンドライン後　の直前"),
                         QT_TRANSLATE_NOOP("tav::DataSetEditor", "コマンドライン後　の直後")},
                        page),
            0, 1, 1, 2);
        {
            QLineEdit* field = edit(TextField::linked_name, "fn_syn1");
            grid->addWidget(
                label(QT_TRANSLATE_NOOP("tav::DataSetEditor", "連動ファイル名"), field, page), 1,
                0);
            grid->addWidget(field, 1, 1);
        }
        // Enabled by a state of its own in the rules, apart from the field beside it and the
        // position group above.
        u.browse_linked_name =
            button("cf_fn_syn1", QT_TRANSLATE_NOOP("tav::DataSetEditor", "参照(&B)"), page);
        grid->addWidget(u.browse_linked_name, 1, 2);
        grid->setRowStretch(2, 1);
    }
    // "属性": the attribute mode, the attribute boxes and the MAT relations.
    void attribute_page() {
        QWidget* page = add_page("page_attributes");
        auto* grid = new QGridLayout(page);
        grid->addWidget(radio_group(RadioGroup::attribute_mode, "rg_attr1",
                                    QT_TRANSLATE_NOOP("tav::DataSetEditor", "対象ファイル群属性"),
                                    {QT_TRANSLATE_NOOP("tav::DataSetEditor", "使用しない"),
                                     QT_TRANSLATE_NOOP("tav::DataSetEditor", "ＤＯＳ互換"),
                                     QT_TRANSLATE_NOOP("tav::DataSetEditor", "ＭＡＴ レベル１")},
                                    page),
                        0, 0, 2, 1);
        // refresh switches this group and each box in it separately. Qt treats a child of a
        // disabled widget as disabled, so a box can be ticked only when both the group and the box
        // itself are enabled.
        u.attribute_group =
            new QGroupBox(qs(QT_TRANSLATE_NOOP("tav::DataSetEditor", "属性指定")), page);
        u.attribute_group->setObjectName("gb_attr2");
        auto* gb2 = new QVBoxLayout(u.attribute_group);
        u.attribute_frame = new QFrame(u.attribute_group);
        u.attribute_frame->setObjectName("attr1");
        auto* row = new QHBoxLayout(u.attribute_frame);
        row->setContentsMargins(2, 2, 2, 2);
        // Names and letters must follow the enum Box from normal to volume, because the loop casts
        // the index to a Box: index 2 is Box::hidden and so becomes "cb_h" with the letter H.
        static constexpr std::array<const char*, kAttributeBoxes> names = {
            "cb_n", "cb_r", "cb_h", "cb_s", "cb_a", "cb_f", "cb_d", "cb_v"};
        static constexpr std::array<const char*, kAttributeBoxes> letters = {"N", "R", "H", "S",
                                                                             "A", "F", "D", "V"};
        for (std::size_t i = 0; i < kAttributeBoxes; ++i)
            row->addWidget(box(static_cast<Box>(i), names[i], letters[i], u.attribute_frame));
        gb2->addWidget(u.attribute_frame);
        grid->addWidget(u.attribute_group, 0, 1);
        u.relation_group =
            new QGroupBox(qs(QT_TRANSLATE_NOOP("tav::DataSetEditor", "ＭＡＴ指定")), page);
        u.relation_group->setObjectName("gb_attr1");
        auto* gb1 = new QGridLayout(u.relation_group);
        // The four relation boxes have no enabled states of their own; refresh switches them
        // together through the group box around them.
        gb1->addWidget(box(Box::full_full, "cb_kk1",
                           QT_TRANSLATE_NOOP("tav::DataSetEditor", "完全－完全"), u.relation_group),
                       0, 0);
        gb1->addWidget(box(Box::full_part, "cb_ki1",
                           QT_TRANSLATE_NOOP("tav::DataSetEditor", "完全－一部"), u.relation_group),
                       0, 1);
        gb1->addWidget(box(Box::part_full, "cb_ik1",
                           QT_TRANSLATE_NOOP("tav::DataSetEditor", "一部－完全"), u.relation_group),
                       1, 0);
        gb1->addWidget(box(Box::part_part, "cb_ii1",
                           QT_TRANSLATE_NOOP("tav::DataSetEditor", "一部－一部"), u.relation_group),
                       1, 1);
        grid->addWidget(u.relation_group, 1, 1);
        grid->setRowStretch(2, 1);
    }
    // "ウエイト": the question or the timed wait between programs.
    void wait_page() {
        QWidget* page = add_page("page_wait");
        auto* layout = new QVBoxLayout(page);
        u.wait_group = new QGroupBox(qs(QT_TRANSLATE_NOOP("tav::DataSetEditor", "ウエイト")), page);
        u.wait_group->setObjectName("gb_wait1");
        auto* grid = new QGridLayout(u.wait_group);
        u.wait_for_answer =
            new QRadioButton(qs(QT_TRANSLATE_NOOP("tav::DataSetEditor", "ＯＫ待ち")), u.wait_group);
        u.wait_for_answer->setObjectName("wait_ok1");
        u.wait_for_time = new QRadioButton(
            qs(QT_TRANSLATE_NOOP("tav::DataSetEditor", "タイムカウント")), u.wait_group);
        u.wait_for_time->setObjectName("wait_time1");
        // The group makes the two buttons exclude each other. It is not kept in Ui: refresh
        // reaches it through wait_for_answer->group() when it has to clear both.
        auto* group = new QButtonGroup(u.wait_group);
        group->addButton(u.wait_for_answer, 0);
        group->addButton(u.wait_for_time, 1);
        // The rules start with this choice too, so the first refresh has nothing to change here.
        u.wait_for_answer->setChecked(true);
        // Three characters are just enough for the highest wait, 999.
        u.wait_seconds = new NumberField(3, u.wait_group);
        u.wait_seconds->setObjectName("wait_time1_sec1");
        u.wait_seconds->setRange(kWaitLow, kWaitHigh);
        u.wait_seconds->setSingleStep(1);
        grid->addWidget(u.wait_for_answer, 0, 0);
        grid->addWidget(u.wait_for_time, 1, 0);
        grid->addWidget(u.wait_seconds, 1, 1);
        grid->addWidget(new QLabel(qs(QT_TRANSLATE_NOOP("tav::DataSetEditor", "秒")), u.wait_group),
                        1, 2);
        grid->setColumnStretch(3, 1);
        layout->addWidget(u.wait_group);
        u.limit_group = new QGroupBox(DataSetEditor::tr("同時実行"), page);
        u.limit_group->setObjectName("gb_limit1");
        auto* limit = new QHBoxLayout(u.limit_group);
        // The range comes from the record's limits, not from this window. If the upper one ever
        // grows past three digits, this length has to grow with it.
        u.max_running = new NumberField(3, u.limit_group);
        limit->addWidget(label(QT_TRANSLATE_NOOP("tav::DataSetEditor", "同時に実行する数"),
                               u.max_running, u.limit_group));
        u.max_running->setObjectName("max_running1");
        u.max_running->setRange(kMaxRunningLow, kMaxRunningHigh);
        u.max_running->setSingleStep(1);
        limit->addWidget(u.max_running);
        limit->addWidget(new QLabel(DataSetEditor::tr("（０は制限なし）"), u.limit_group));
        limit->addStretch(1);
        layout->addWidget(u.limit_group);
        u.time_limit_group = new QGroupBox(DataSetEditor::tr("時間制限"), page);
        u.time_limit_group->setObjectName("gb_time_limit1");
        auto* time_limit = new QHBoxLayout(u.time_limit_group);
        time_limit->addWidget(
            new QLabel(DataSetEditor::tr("１つのプログラムの実行時間"), u.time_limit_group));
        // Five characters must hold the record's highest limit, or the line edit would cut the
        // number that refresh puts in.
        u.time_limit = new NumberField(5, u.time_limit_group);
        u.time_limit->setObjectName("time_limit1");
        u.time_limit->setRange(kTimeLimitLow, kTimeLimitHigh);
        u.time_limit->setSingleStep(1);
        time_limit->addWidget(u.time_limit);
        time_limit->addWidget(
            new QLabel(DataSetEditor::tr("秒まで（０は制限なし）"), u.time_limit_group));
        time_limit->addStretch(1);
        layout->addWidget(u.time_limit_group);
        layout->addStretch(1);
    }
    // "その他": the error check.
    void other_page() {
        QWidget* page = add_page("page_other");
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(
            box(Box::error_check, "cb_chk_err1",
                QT_TRANSLATE_NOOP("tav::DataSetEditor", "実行後のエラーチェックをする"), page));
        // This tick is not a member of the enum Box, so the loops over the boxes pass it by; it
        // has its own connection and its own step in refresh.
        u.keep_output = new QCheckBox(DataSetEditor::tr("プログラムの出力を残す（TAV.OUT）"), page);
        u.keep_output->setObjectName("keep_output1");
        layout->addWidget(u.keep_output);
        layout->addStretch(1);
    }
    // The tabs below the pages: their captions, in page order.
    QTabBar* tabs() {
        // The captions must stand in the order in which build() adds the pages, as one index
        // selects both. Adding the first tab already emits currentChanged, which reaches no
        // handler because the signals are connected later.
        u.tabs = new QTabBar(&window);
        u.tabs->setObjectName("TabSet1");
        u.tabs->setShape(QTabBar::RoundedSouth);
        u.tabs->setExpanding(false);
        // The tabs are the captions of the notebook's pages.
        for (const char* caption : {QT_TRANSLATE_NOOP("tav::DataSetEditor", "実行"),
                                    QT_TRANSLATE_NOOP("tav::DataSetEditor", "実行関連"),
                                    QT_TRANSLATE_NOOP("tav::DataSetEditor", "連動"),
                                    QT_TRANSLATE_NOOP("tav::DataSetEditor", "属性"),
                                    QT_TRANSLATE_NOOP("tav::DataSetEditor", "ウエイト"),
                                    QT_TRANSLATE_NOOP("tav::DataSetEditor", "その他")})
            u.tabs->addTab(qs(caption));
        return u.tabs;
    }
    // "実行", "セット", "クリア", "プレビュー(&P)", "中止(&A)" and "ﾍﾙﾌﾟ(&H)".
    QFrame* buttons() {
        u.button_panel = new QFrame(&window);
        u.button_panel->setObjectName("Panel1");
        auto* buttons = new QHBoxLayout(u.button_panel);
        buttons->setContentsMargins(0, 0, 0, 0);
        u.run_button =
            button("run1", QT_TRANSLATE_NOOP("tav::DataSetEditor", "実行(&R)"), u.button_panel);
        u.store_button =
            button("set1", QT_TRANSLATE_NOOP("tav::DataSetEditor", "セット(&S)"), u.button_panel);
        u.clear_button =
            button("clr1", QT_TRANSLATE_NOOP("tav::DataSetEditor", "クリア(&L)"), u.button_panel);
        u.preview_button = button("preview1", "", u.button_panel);
        // Looked up in the context "DataSetEditor", while qs() uses "tav::DataSetEditor". A
        // translation of this caption, and of the button's hint below, is found only under the
        // shorter context.
        u.preview_button->setText(QCoreApplication::translate("DataSetEditor", "プレビュー(&P)"));
        u.close_button =
            button("end1", QT_TRANSLATE_NOOP("tav::DataSetEditor", "中止(&A)"), u.button_panel);
        u.help_button =
            button("Help1", QT_TRANSLATE_NOOP("tav::DataSetEditor", "ﾍﾙﾌﾟ(&H)"), u.button_panel);
        for (QPushButton* b : {u.run_button, u.store_button, u.clear_button, u.preview_button,
                               u.close_button, u.help_button})
            buttons->addWidget(b);
        // Enter in a field presses this button, so it stores the data set without closing the
        // window.
        u.store_button->setDefault(true);
        // Agrees with the starting ControlStates, where run_enabled and run_visible are false;
        // from then on refresh decides both.
        u.run_button->setEnabled(false);
        u.run_button->setVisible(false);
        return u.button_panel;
    }
    // Must run after the pages, the head and the button panel are built, since it writes to their
    // controls. The plain indexes follow the enums: texts[0] to texts[5] run from title to
    // linked_name, and radio_boxes[0] to [3] from strict_wildcard to attribute_mode. Reordering an
    // enum would move these hints to the wrong controls.
    void hints() {
        set_hint(u.number,
                 QT_TRANSLATE_NOOP("tav::DataSetEditor", "データＮＯ|データのＮＯを示します"));
        set_hint(u.texts[0],
                 QT_TRANSLATE_NOOP("tav::DataSetEditor", "タイトル|データの表題を設定します"));
        set_hint(u.run_button, QT_TRANSLATE_NOOP("tav::DataSetEditor",
                                                 "データ実行|現在表示されている内容で実行します"));
        set_hint(u.store_button,
                 QT_TRANSLATE_NOOP("tav::DataSetEditor",
                                   "データセット|現在表示しているデータをライトします"));
        set_hint(u.clear_button,
                 QT_TRANSLATE_NOOP("tav::DataSetEditor",
                                   "データクリア|現在表示しているデータをクリアします"));
        set_hint(u.close_button,
                 QT_TRANSLATE_NOOP("tav::DataSetEditor", "処理の中止|処理を中止して戻ります"));
        {
            const HintParts parts = split_hint(QCoreApplication::translate(
                "DataSetEditor",
                "プレビュー|"
                "現在表示されている内容で起動されるファイルと引数を、起動せずに表示します"));
            u.preview_button->setToolTip(parts.tool_tip);
            u.preview_button->setStatusTip(parts.status_tip);
        }
        set_hint(u.texts[1], QT_TRANSLATE_NOOP("tav::DataSetEditor",
                                               "実行ファイル名|呼び出すプログラムを指定します"));
        set_hint(u.texts[2],
                 QT_TRANSLATE_NOOP(
                     "tav::DataSetEditor",
                     "コマンドライン|対象ファイル名の前に置くコマンドライン引数を指定します"));
        set_hint(u.texts[3],
                 QT_TRANSLATE_NOOP("tav::DataSetEditor",
                                   "ファイル名|ファイル群を指定します（ワイルドカード可）"));
        set_hint(u.texts[4],
                 QT_TRANSLATE_NOOP(
                     "tav::DataSetEditor",
                     "コマンドライン|対象ファイル名の後に置くコマンドライン引数を指定します"));
        set_hint(u.browse_program,
                 QT_TRANSLATE_NOOP("tav::DataSetEditor",
                                   "参照入力|ファイル名の取得ダイアログを開きます"));
        set_hint(u.browse_target_group,
                 QT_TRANSLATE_NOOP("tav::DataSetEditor",
                                   "参照追加入力|ファイル名の取得ダイアログを開きます"));
        set_hint(
            u.radio_boxes[0],
            QT_TRANSLATE_NOOP("tav::DataSetEditor",
                              "展開|ワイルドカードの展開方法をＤＯＳ互換／厳密から選択します"));
        set_hint(
            u.radio_boxes[1],
            QT_TRANSLATE_NOOP("tav::DataSetEditor", "使用の有無|連動ファイル名の使用を指定します"));
        set_hint(u.radio_boxes[2],
                 QT_TRANSLATE_NOOP("tav::DataSetEditor", "位置|連動ファイル名の位置を指定します"));
        set_hint(u.browse_linked_name,
                 QT_TRANSLATE_NOOP("tav::DataSetEditor",
                                   "参照入力|ファイル名の取得ダイアログを開きます"));
        set_hint(u.texts[5], QT_TRANSLATE_NOOP("tav::DataSetEditor",
                                               "連動ファイル名|連動ファイル名を指定します"));
        set_hint(u.radio_boxes[3], QT_TRANSLATE_NOOP("tav::DataSetEditor",
                                                     "属性の使用|属性の使用の有無を指定します"));
        set_hint(u.relation_group,
                 QT_TRANSLATE_NOOP("tav::DataSetEditor", "ＭＡＴ lv1|属性の照合方法を指定します"));
        // One hint on the frame serves the eight letter boxes inside it, which have none of their
        // own.
        set_hint(u.attribute_frame,
                 QT_TRANSLATE_NOOP("tav::DataSetEditor", "属性|対象ファイルの属性を指定できます"));
        set_hint(
            u.wait_group,
            QT_TRANSLATE_NOOP("tav::DataSetEditor",
                              "ウエイト|次のプログラムを実行するまでのウエイト方法を指定します"));
        set_hint(u.wait_seconds,
                 QT_TRANSLATE_NOOP("tav::DataSetEditor",
                                   "タイムウエイト|ウエイト時間を指定します（秒単位）"));
        set_hint(
            u.max_running,
            QT_TRANSLATE_NOOP(
                "tav::DataSetEditor",
                "同時実行数|同時に実行しておくプログラムの最大数を指定します（０は制限なし）"));
        set_hint(u.time_limit,
                 QT_TRANSLATE_NOOP("tav::DataSetEditor",
                                   "時間制限|これより長く実行しているプログラムを終了させます"
                                   "（秒単位、０は制限なし）"));
        set_hint(u.radio_boxes[static_cast<std::size_t>(RadioGroup::run_on)],
                 QT_TRANSLATE_NOOP("tav::DataSetEditor",
                                   "実行先|このコンピュータで実行するか、Slurm クラスタに"
                                   "配列ジョブとして投入するかを指定します"));
        set_hint(u.texts[static_cast<std::size_t>(TextField::slurm_options)],
                 QT_TRANSLATE_NOOP("tav::DataSetEditor",
                                   "sbatch の追加オプション|Slurm クラスタで実行するとき sbatch "
                                   "に渡すオプションです（例: --partition=gpu --mem=4G）"));
        set_hint(u.keep_output,
                 QT_TRANSLATE_NOOP("tav::DataSetEditor",
                                   "出力を残す|プログラムの標準出力と標準エラーを、"
                                   "TAV.LOG と同じフォルダの TAV.OUT に起動ごとに残します"));
        set_hint(
            u.boxes[static_cast<std::size_t>(Box::error_check)],
            QT_TRANSLATE_NOOP("tav::DataSetEditor",
                              "エラーチェック|実行ファイルの実行後情報でエラーチェックします"));
    }
};

// The order of the steps matters. Ui comes before the Builder that refers to it, the stacked
// widget before the pages that join it, the hints after their controls, the signals after that,
// and the first refresh last.
void DataSetEditor::build() {
    setObjectName("setdata1_f1");
    setWindowFlags(dialog_window_flags());
    // Modal to the main window only: the help window that its help button opens stands for
    // the platform's separate help viewer and must stay usable beside it.
    setWindowModality(Qt::WindowModal);
    ui_ = std::make_unique<Ui>();
    Builder build{*this, *ui_};

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 6);
    top->setSpacing(4);
    top->addLayout(build.head());

    ui_->pages = new QStackedWidget(this);
    ui_->pages->setObjectName("Notebook1");
    top->addWidget(ui_->pages, 1);
    // The sequence of these six calls fixes the page numbers 0 to 5 and has to match the captions
    // in tabs().
    build.run_page();
    build.run_related_page();
    build.linked_page();
    build.attribute_page();
    build.wait_page();
    build.other_page();

    ui_->hint_line = new QLabel(this);
    ui_->hint_line->setObjectName("hintline");
    ui_->hint_line->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ui_->hint_line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    top->addWidget(ui_->hint_line);
    top->addWidget(build.tabs());
    top->addWidget(build.buttons());
    build.hints();
    // Works from the tool tips, so it has to follow hints().
    name_fields_by_tool_tip(*this);

    // Connected only now, because building the controls already emits signals: giving the number
    // field its range moves it from 0 to 1, for example. Connected earlier, such steps would run
    // the rules' handlers as if the user had changed something.
    connect_controls();
    add_page_keys(*this, *ui_->tabs);
    // The key presses the help button itself, so key and button share one path.
    add_help_key(*this, [this] { ui_->help_button->click(); });
    // Tips are sent to the control under the pointer, not to this window, so the filter sits on
    // the application, where it sees them for whichever control they are meant.
    qApp->installEventFilter(this);
    refresh();
    // At least 468 by 326, and larger when the layout needs more, for instance with longer
    // translated captions.
    resize(QSize(468, 326).expandedTo(minimumSizeHint()));
}

// Connects a signal of sender to action on the rules; afterwards the window shows what the
// rules made of it (the rules may change other values in turn).
template <class Sender, class Signal, class Action>
void DataSetEditor::relay(Sender* sender, Signal signal, Action action) {
    // Passes the signal's values on to action, whatever their number. Ticking a box, for example,
    // emits toggled(true), runs set_box and then refreshes, so corrections the rules made to other
    // values appear at once. The test of refreshing_ keeps a signal that arrives during a refresh
    // from starting a second one inside it.
    connect(sender, signal, this, [this, action](auto... values) {
        action(values...);
        if (!refreshing_) refresh();
    });
}

void DataSetEditor::connect_controls() {
    connect_values();
    connect_buttons();
}

// The lambdas hold a reference to the rules object, so rules_ must not be replaced once the
// signals are connected.
void DataSetEditor::connect_values() {
    Ui& u = *ui_;
    DataSetRules& r = *rules_;
    relay(u.number, &QSpinBox::valueChanged, [&r](int v) { r.set_number(v); });
    for (std::size_t i = 0; i < kTextFields; ++i) {
        // The rules keep their texts in code page 932, so the conversion happens here, once for
        // each edit. i is captured by value because the loop variable is gone when the signal
        // comes.
        relay(u.texts[i], &QLineEdit::textChanged, [&r, i](const QString& text) {
            std::string bytes;
            to_cp932(text, bytes);
            r.set_text(static_cast<TextField>(i), bytes);
        });
    }
    for (std::size_t i = 0; i < kRadioGroups; ++i) {
        // An exclusive group reports one change twice: going from item 0 to item 2 gives (0,
        // false) and (2, true). Only the ticked one carries the new value, so the other is not
        // passed to the rules.
        relay(u.radio_groups[i], &QButtonGroup::idToggled, [&r, i](int id, bool checked) {
            if (checked) r.set_radio(static_cast<RadioGroup>(i), id);
        });
    }
    for (std::size_t i = 0; i < kBoxes; ++i) {
        relay(u.boxes[i], &QCheckBox::toggled,
              [&r, i](bool ticked) { r.set_box(static_cast<Box>(i), ticked); });
    }
    // Here too the button that loses its tick emits toggled, with false; passing that on would
    // choose the very setting the user has just left.
    relay(u.wait_for_answer, &QRadioButton::toggled, [&r](bool on) {
        if (on) r.choose_wait_for_answer();
    });
    relay(u.wait_for_time, &QRadioButton::toggled, [&r](bool on) {
        if (on) r.choose_wait_for_time();
    });
    relay(u.wait_seconds, &QSpinBox::valueChanged, [&r](int v) { r.set_wait_seconds(v); });
    relay(u.max_running, &QSpinBox::valueChanged, [&r](int v) { r.set_max_running(v); });
    relay(u.time_limit, &QSpinBox::valueChanged, [&r](int v) { r.set_time_limit(v); });
    relay(u.keep_output, &QCheckBox::toggled, [&r](bool keep) { r.set_keep_output(keep); });
    // The tab bar does not turn the page itself. The rules take the new index, and the refresh
    // that follows sets the stacked widget from it.
    relay(u.tabs, &QTabBar::currentChanged, [&r](int tab) { r.set_tab(tab); });
}

void DataSetEditor::connect_buttons() {
    Ui& u = *ui_;
    DataSetRules& r = *rules_;
    relay(u.browse_program, &QPushButton::clicked, [&r](bool) { r.browse_program_clicked(); });
    relay(u.browse_target_group, &QPushButton::clicked,
          [&r](bool) { r.browse_target_group_clicked(); });
    relay(u.browse_linked_name, &QPushButton::clicked,
          [&r](bool) { r.browse_linked_name_clicked(); });
    relay(u.store_button, &QPushButton::clicked, [&r](bool) { r.store_clicked(); });
    relay(u.clear_button, &QPushButton::clicked, [&r](bool) { r.clear_clicked(); });
    // The closing buttons end the window instead of refreshing it.
    connect(u.close_button, &QPushButton::clicked, this, [this, &r] {
        // With any other answer the window simply stays open, for example when the rules return
        // Stay.
        if (r.close_clicked() == DataSetRules::Close::Cancel) finish(QDialog::Rejected);
    });
    connect(u.run_button, &QPushButton::clicked, this, [this, &r] {
        // The rules have filled chosen() by the time they answer Run; open_run_mode reads it after
        // the dialog has ended.
        if (r.run_clicked() == DataSetRules::Close::Run) finish(QDialog::Accepted);
    });
    connect(u.help_button, &QPushButton::clicked, this, [&r] { r.help_clicked(); });
    connect(u.preview_button, &QPushButton::clicked, this, [this, &r] {
        // Taking the record can change shown values, because the attribute defaults are applied as
        // for a run. The refresh comes before the preview opens, so the window behind it already
        // shows them.
        const DataSetRecord record = r.preview_record();
        if (!refreshing_) refresh();
        PreviewWindow::show_preview(context_.settings, record, this);
    });
}

// Writes the rules' whole state to the controls and reads nothing back. Signals are blocked around
// each write of a value, since otherwise it would run a setter of the rules as if the user had
// made the change. A control added to the window needs its step here as well as its connection.
void DataSetEditor::refresh() {
    refreshing_ = true;
    Ui& u = *ui_;
    const DataSetRules& r = *rules_;
    const ControlStates& s = r.states();

    setWindowTitle(from_cp932(r.caption()));
    {
        // Only a different value is put back, so a text being typed stays as it is.
        QSignalBlocker block(u.number);
        if (u.number->value() != r.number()) u.number->setValue(r.number());
        u.number->setEnabled(s.number);
    }
    for (std::size_t i = 0; i < kTextFields; ++i) {
        QString text = from_cp932(r.text(static_cast<TextField>(i)));
        // setText moves the cursor to the end. After an ordinary keystroke the rules hold the same
        // text, so the field is left alone and typing in the middle of a text goes on undisturbed.
        if (u.texts[i]->text() != text) {
            QSignalBlocker block(u.texts[i]);
            u.texts[i]->setText(text);
        }
    }
    for (std::size_t i = 0; i < kRadioGroups; ++i) {
        // idToggled is emitted by the group, not by its buttons, so blocking the group is enough.
        QSignalBlocker block(u.radio_groups[i]);
        // button() returns null for a number without an item, such as 4 in a group with the ids 0
        // to 3; the tick then stays where it was. Otherwise the exclusive group clears the old
        // item by itself.
        if (QAbstractButton* b = u.radio_groups[i]->button(r.radio(static_cast<RadioGroup>(i))))
            b->setChecked(true);
    }
    for (std::size_t i = 0; i < kBoxes; ++i) {
        QSignalBlocker block(u.boxes[i]);
        u.boxes[i]->setChecked(r.box(static_cast<Box>(i)));
    }
    {
        // Here the buttons themselves are connected, not their group, so both are blocked: ticking
        // one also changes the other.
        QSignalBlocker block_ok(u.wait_for_answer), block_time(u.wait_for_time);
        if (r.wait_for_answer()) u.wait_for_answer->setChecked(true);
        if (r.wait_for_time()) u.wait_for_time->setChecked(true);
        if (!r.wait_for_answer() && !r.wait_for_time()) {
            // Neither chosen (a stored value that means no wait): an exclusive group keeps
            // one button ticked, so it lets go for the moment.
            QButtonGroup* group = u.wait_for_answer->group();
            group->setExclusive(false);
            u.wait_for_answer->setChecked(false);
            u.wait_for_time->setChecked(false);
            // Has to be switched on again before the user can click, or both buttons could be
            // ticked together.
            group->setExclusive(true);
        }
    }
    {
        QSignalBlocker block(u.wait_seconds);
        if (u.wait_seconds->value() != r.wait_seconds()) u.wait_seconds->setValue(r.wait_seconds());
        u.wait_seconds->setEnabled(s.wait_seconds);
    }
    {
        QSignalBlocker block(u.max_running);
        if (u.max_running->value() != r.max_running()) u.max_running->setValue(r.max_running());
    }
    {
        QSignalBlocker block(u.time_limit);
        if (u.time_limit->value() != r.time_limit()) u.time_limit->setValue(r.time_limit());
    }
    {
        QSignalBlocker block(u.keep_output);
        u.keep_output->setChecked(r.keep_output());
    }
    u.texts[static_cast<std::size_t>(TextField::linked_name)]->setEnabled(s.linked_name);
    u.browse_linked_name->setEnabled(s.browse_linked_name);
    u.radio_boxes[static_cast<std::size_t>(RadioGroup::linked_position)]->setEnabled(
        s.linked_position);
    // Covers the first eight of the thirteen boxes, the attribute ones. The relation boxes follow
    // their group, and the error check is not switched here.
    for (std::size_t i = 0; i < kAttributeBoxes; ++i) u.boxes[i]->setEnabled(s.attribute_boxes[i]);
    u.relation_group->setEnabled(s.relation_group);
    u.attribute_group->setEnabled(s.attribute_group);

    u.run_button->setVisible(s.run_visible);
    u.run_button->setEnabled(s.run_enabled);
    u.store_button->setVisible(s.store_visible);
    u.store_button->setEnabled(s.store_enabled);
    u.clear_button->setVisible(s.clear_visible);
    u.clear_button->setEnabled(s.clear_enabled);
    u.close_button->setText(from_cp932(r.close_caption()));
    {
        // Blocked because the tab bar's currentChanged is connected to set_tab. The stacked widget
        // below needs no blocker, as none of its signals is connected here.
        QSignalBlocker block(u.tabs);
        u.tabs->setCurrentIndex(r.tab());
    }
    u.pages->setCurrentIndex(r.tab());
    // Has to be reached on every way out: if the flag stayed true, relayed changes would still
    // reach the rules but no longer be shown.
    refreshing_ = false;
}

// Sets the mode without showing the window, so the controls already hold the right state when it
// appears.
void DataSetEditor::prepare_data_set_mode() {
    rules_->prepare_data_set_mode();
    refresh();
}

void DataSetEditor::prepare_run_mode() {
    rules_->prepare_run_mode();
    refresh();
}

void DataSetEditor::open_data_set_mode() {
    prepare_data_set_mode();
    centre_on_screen(*this);
    // Blocks until the window is closed. The rules' on_show runs inside this call, from showEvent,
    // and so after the mode has been prepared.
    exec();
}

void DataSetEditor::open_data_set_mode(int number) {
    prepare_data_set_mode();
    // Comes after the mode is prepared, so the number's handler runs in data-set mode. The call
    // goes straight to the rules and not through a relayed signal, hence the refresh that follows.
    rules_->set_number(number);
    refresh();
    centre_on_screen(*this);
    exec();
}

bool DataSetEditor::open_run_mode(DataSetRecord& chosen) {
    prepare_run_mode();
    centre_on_screen(*this);
    // The run button is what ends the dialog with Accepted. On any other end chosen keeps what the
    // caller had in it.
    if (exec() != QDialog::Accepted) return false;
    chosen = rules_->chosen();
    return true;
}

void DataSetEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. The editor has not been opened anew then, so on_show must not run again.
    if (event->spontaneous()) return;
    rules_->on_show();
    refresh();
}

// The common end for cancelling and running. The rules hear of the close while the window is still
// open; done() then hides it and gives result to the waiting exec().
void DataSetEditor::finish(int result) {
    rules_->on_close();
    done(result);
}

void DataSetEditor::closeEvent(QCloseEvent* event) {
    // A close from the window system counts as "中止".
    if (rules_->close_clicked() == DataSetRules::Close::Cancel) {
        finish(QDialog::Rejected);
        event->accept();
    } else {
        // The rules may keep the window open. Ignoring the event is what stops Qt from closing it,
        // and on_close is not called in that case.
        event->ignore();
    }
}

// QDialog calls this for Escape and would end the dialog directly, without asking the rules and
// without on_close. Pressing the button takes the same path as a click. finish() ends through
// done(), so it does not come back here.
void DataSetEditor::reject() {
    // Escape is "中止", as the window's close button is: it never changes the data set.
    ui_->close_button->click();
}

// The setting is read for each tip, so switching it takes effect at the next one. An empty hint
// also leaves the line blank.
void DataSetEditor::show_hint_line(const QString& hint) {
    if (context_.settings.status_line_hints)
        ui_->hint_line->setText(hint);
    else
        ui_->hint_line->clear();
}

// Sees the events of the whole application, so both branches first find out whether the receiver
// belongs to this window. Returning true ends the event here; whatever is not handled goes on to
// the base class.
bool DataSetEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this) {
            // Leaving a control for the one around it gets no new tip from Qt: the enclosing
            // control that is still under the pointer shows its hint again.
            if (tip.isEmpty()) {
                // Climbs from the control that was left to the nearest enclosing one that is under
                // the pointer and has a hint. Moving from the seconds field to the free area of
                // the wait group, for example, brings back the group's hint. If none is found, the
                // tip stays empty and the line is cleared.
                for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
                    if (p->underMouse() && !p->statusTip().isEmpty()) {
                        tip = p->statusTip();
                        break;
                    }
                }
            }
            show_hint_line(tip);
            return true;  // handled; a tip never leaves its window anyway
        }
        // The receiver is not a control of this window: its tip is shown too, but the event then
        // continues to it.
        show_hint_line(tip);
    } else if (event->type() == QEvent::ToolTip && !rules_->popup_hints()) {
        auto* w = qobject_cast<QWidget*>(watched);
        // With pop-up hints off the event is swallowed, for controls of this window only; other
        // windows keep their tool tips. The texts themselves stay set on the controls.
        if (w && w->window() == this) return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace tav
