/*
 * Builds a fixed-size options window and moves values between its widgets and the context's
 * settings. The constructor lays out the pages and buttons; a non-spontaneous show then loads the
 * settings into the widgets, and only OK copies them back, after the buffer size has passed its
 * range check. The flag table, the check boxes and the settings' flag list share one index, so all
 * three must keep the same order. Cancel needs no undo, because the settings stay untouched until
 * OK succeeds and the next show reloads the widgets.
 */
#include "app/shell/windows/options_dialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <optional>

#include "app/core/context.h"
#include "app/core/help.h"
#include "app/core/language.h"
#include "app/core/messages.h"
#include "app/ui/window_keys.h"
#include "platform/platform.h"

namespace tav {

namespace {

// QT_TRANSLATE_NOOP only marks the text for the translation tools; the translation itself happens
// in build_pages, when tr runs on each caption. The position here is the page number that
// FlagPlace::page refers to.
constexpr const char* kPageCaptions[3] = {QT_TRANSLATE_NOOP("tav::OptionsDialog", "実行"),
                                          QT_TRANSLATE_NOOP("tav::OptionsDialog", "実行関連"),
                                          QT_TRANSLATE_NOOP("tav::OptionsDialog", "システム")};

// Where each flag of kSettingsFlags is shown, in the same order.
struct FlagPlace {
    // Untranslated source text; it is both the key for the translation lookup and the fallback
    // when there is no translation.
    const char* caption;
    int page;  // 0 "実行", 1 "実行関連", 2 "システム"
    bool shown;
};
// Entry i describes kSettingsFlags[i], so the order is that of the flags and not of the screen.
// The last two entries return to page 1 for that reason: they appear there below the earlier page
// 1 boxes, although page 2 entries stand between them. A new flag needs its entry at the same
// index in both tables.
constexpr std::array<FlagPlace, kSettingsFlagCount> kFlagPlaces = {{
    {QT_TRANSLATE_NOOP("tav::OptionsDialog", "タイムウエイト時、制御調整しない"), 0, true},
    {QT_TRANSLATE_NOOP("tav::OptionsDialog", "ファイル実行エラーを検出する"), 0, false},
    {QT_TRANSLATE_NOOP("tav::OptionsDialog", "ファイル名の有効性をチェックしない"), 0, false},
    {QT_TRANSLATE_NOOP("tav::OptionsDialog", "対象ファイル群の属性の変更を許可する"), 0, false},
    {QT_TRANSLATE_NOOP("tav::OptionsDialog", "実行後に確認音を鳴らさない"), 1, true},
    {QT_TRANSLATE_NOOP("tav::OptionsDialog", "終了時に確認メッセージを表示しない"), 1, true},
    {QT_TRANSLATE_NOOP("tav::OptionsDialog", "実行時にＴＡＶをアイコン化しない"), 1, true},
    {QT_TRANSLATE_NOOP("tav::OptionsDialog", "実行時でもデータセット等を許可する"), 1, true},
    {QT_TRANSLATE_NOOP("tav::OptionsDialog", "強制停止の使用を許可する"), 1, true},
    {QT_TRANSLATE_NOOP("tav::OptionsDialog", "自動補完モードを使用する"), 1, false},
    {QT_TRANSLATE_NOOP("tav::OptionsDialog", "実行前に確認をしない"), 1, false},
    {QT_TRANSLATE_NOOP("tav::OptionsDialog", "アイコンのアニメをしない"), 2, true},
    {QT_TRANSLATE_NOOP("tav::OptionsDialog", "フォームサイズの自動調整をしない"), 2, true},
    {QT_TRANSLATE_NOOP("tav::OptionsDialog", "ステータスラインにヒントを表示する"), 2, true},
    {QT_TRANSLATE_NOOP("tav::OptionsDialog", "サムネイル形式のヒントを使用する"), 2, true},
    {QT_TRANSLATE_NOOP("tav::OptionsDialog", "ファイルのアクセスを高速化する"), 2, false},
    {QT_TRANSLATE_NOOP("tav::OptionsDialog", "サブアイコンを使用する"), 2, false},
    {QT_TRANSLATE_NOOP("tav::OptionsDialog", "実行ログを記録しない"), 1, true},
    {QT_TRANSLATE_NOOP("tav::OptionsDialog", "エラーで監視を終了する"), 1, true},
}};

// Lower limits in pixels: both the dialog and its buttons grow beyond them when their contents ask
// for more.
constexpr int kDialogWidth = 466, kDialogHeight = 301;
constexpr int kButtonWidth = 79, kButtonHeight = 30;

// The caption arrives as marked source text and is translated here, with the class context spelled
// out because a free function has no tr of its own. The parent owns the button; the column only
// places it.
QPushButton* add_button(QVBoxLayout* column, const char* name, const char* caption,
                        QWidget* parent) {
    auto* button =
        new QPushButton(QCoreApplication::translate("tav::OptionsDialog", caption), parent);
    button->setObjectName(name);
    // expandedTo takes the larger value of each dimension separately: a hint of 95 by 24 gives a
    // button of 95 by 30.
    button->setFixedSize(QSize(kButtonWidth, kButtonHeight).expandedTo(button->sizeHint()));
    column->addWidget(button);
    return button;
}

}  // namespace

OptionsDialog::OptionsDialog(AppContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    setObjectName("option_f1");
    setWindowTitle(tr("オプション"));
    setWindowFlags(dialog_window_flags());

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 9, 8);
    layout->setSpacing(9);
    // This call also sets tab_set_, notebook_ and the field pointers, so it must come before
    // add_page_keys below, which dereferences tab_set_.
    layout->addWidget(build_pages(), 1);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(9);
    QPushButton* ok =
        add_button(buttons, "OKBtn", QT_TRANSLATE_NOOP("tav::OptionsDialog", "&OK"), this);
    // Enter presses this button when no other push button has the focus.
    ok->setDefault(true);
    QPushButton* cancel = add_button(buttons, "CancelBtn",
                                     QT_TRANSLATE_NOOP("tav::OptionsDialog", "ｷｬﾝｾﾙ(&C)"), this);
    QPushButton* help =
        add_button(buttons, "HelpBtn", QT_TRANSLATE_NOOP("tav::OptionsDialog", "ﾍﾙﾌﾟ(&H)"), this);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &OptionsDialog::ok_clicked);
    connect(cancel, &QPushButton::clicked, this, &OptionsDialog::cancel_clicked);
    connect(help, &QPushButton::clicked, this, &OptionsDialog::help_clicked);
    add_page_keys(*this, *tab_set_);
    add_help_key(*this, [this] { help_clicked(); });
    name_fields_by_tool_tip(*this);
    // Its designed size, or more where the desktop's font needs it.
    setFixedSize(QSize(kDialogWidth, kDialogHeight).expandedTo(minimumSizeHint()));
    ok->setFocus();
}

// Creates the check boxes in flag order and spreads them over the pages, then puts the language
// and buffer rows on the last page. Every widget gets a Qt parent, so the raw pointers kept in the
// members are not deleted by hand.
QWidget* OptionsDialog::build_pages() {
    auto* group = new QGroupBox(this);
    group->setObjectName("GroupBox1");
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(4, 8, 4, 3);
    column->setSpacing(2);

    notebook_ = new QStackedWidget(group);
    notebook_->setObjectName("Notebook1");
    std::array<QVBoxLayout*, 3> page_layouts{};
    // The pages are added in index order, so a widget's index in the stack equals FlagPlace::page
    // and the tab index.
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget(notebook_);
        page->setObjectName(QString("page%1").arg(i + 1));
        page_layouts[i] = new QVBoxLayout(page);
        page_layouts[i]->setContentsMargins(8, 6, 8, 6);
        page_layouts[i]->setSpacing(4);
        notebook_->addWidget(page);
    }
    for (std::size_t i = 0; i < kSettingsFlagCount; ++i) {
        const FlagPlace& place = kFlagPlaces[i];
        QWidget* page = notebook_->widget(place.page);
        auto* box = new QCheckBox(tr(place.caption), page);
        // The flag's key doubles as the object name, so findChild can locate a box by the same
        // name that check_box accepts.
        box->setObjectName(kSettingsFlags[i].key);
        if (!place.shown) {
            // Kept and stored, but not offered.
            box->setVisible(false);
            box->setEnabled(false);
        }
        page_layouts[place.page]->addWidget(box);
        // Hidden boxes are stored too: on_show and ok_clicked go through the whole array without a
        // null check, and this carries the unoffered flags through an OK.
        boxes_[i] = box;
    }
    // The stretch pushes the check boxes to the top. The two rows added afterwards therefore sit
    // at the bottom of page 2.
    for (QVBoxLayout* page_layout : page_layouts) page_layout->addStretch(1);
    page_layouts[2]->addLayout(build_language_row(notebook_->widget(2)));
    page_layouts[2]->addLayout(build_buffer_row(notebook_->widget(2)));
    column->addWidget(notebook_, 1);

    tab_set_ = new QTabBar(group);
    tab_set_->setObjectName("TabSet1");
    tab_set_->setShape(QTabBar::RoundedSouth);
    tab_set_->setDrawBase(false);
    // The tabs carry the captions of the pages, in page order.
    for (const char* caption : kPageCaptions) tab_set_->addTab(tr(caption));
    column->addWidget(tab_set_);

    // From here on the tab bar drives the stack. It is connected after the tabs are added, so the
    // automatic selection of the first tab does not pass through it.
    connect(tab_set_, &QTabBar::currentChanged, notebook_, &QStackedWidget::setCurrentIndex);
    tab_set_->setCurrentIndex(2);  // opens on "システム"
    // Sets the page directly as well, so the opening page does not depend on the tab bar having
    // emitted a change.
    notebook_->setCurrentIndex(2);
    return group;
}

// The stretches at both ends centre the row. The returned layout has no parent until the caller
// adds it to the page's layout, which then owns it.
QHBoxLayout* OptionsDialog::build_buffer_row(QWidget* page) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* label1 = new QLabel(tr("バッファサイズ"), page);
    label1->setObjectName("Label1");
    row->addWidget(label1);
    buffer_size_edit_ = new QLineEdit(page);
    buffer_size_edit_->setObjectName("buf");
    buffer_size_edit_->setFixedWidth(50);
    label1->setBuddy(buffer_size_edit_);
    row->addWidget(buffer_size_edit_);
    auto* label2 = new QLabel(tr("Ｋバイト"), page);
    label2->setObjectName("Label2");
    row->addWidget(label2);
    row->addStretch(1);
    return row;
}

// The index of an item is the number stored in the settings: on_show selects by it and ok_clicked
// writes it back. Inserting or reordering items would change the meaning of values already saved.
QHBoxLayout* OptionsDialog::build_language_row(QWidget* page) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(tr("言語"), page);
    label->setObjectName("LanguageLabel");
    row->addWidget(label);
    language_box_ = new QComboBox(page);
    language_box_->setObjectName("language1");
    // In the order of the setting's values; the languages by their own names.
    language_box_->addItem(tr("デスクトップに合わせる"));
    language_box_->addItem(tr("日本語"));
    language_box_->addItem(QStringLiteral("English"));
    // The windows are made in one language, at the start.
    language_box_->setToolTip(tr("次回の起動から有効です"));
    label->setBuddy(language_box_);
    row->addWidget(language_box_, 1);
    return row;
}

// Compares the text of the names, not their addresses, so a name built at run time works too. An
// unknown name gives null; flag_name itself must not be null.
QCheckBox* OptionsDialog::check_box(const char* flag_name) const {
    for (std::size_t i = 0; i < kSettingsFlagCount; ++i)
        if (std::string_view(kSettingsFlags[i].key) == flag_name) return boxes_[i];
    return nullptr;
}

void OptionsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Reloading then would throw away what the user has changed but not yet confirmed.
    if (!event->spontaneous()) on_show();
}

// Only a stored value of exactly 1 ticks a box; a 2 would show as unticked and become 0 on the
// next OK.
void OptionsDialog::on_show() {
    const AppSettings& settings = context_.settings;
    for (std::size_t i = 0; i < kSettingsFlagCount; ++i)
        boxes_[i]->setChecked(settings.*(kSettingsFlags[i].field) == 1);
    buffer_size_edit_->setText(QString::number(settings.buffer_kilobytes));
    // A language value outside the known range is shown as the desktop choice, so the box has a
    // valid selection and ok_clicked does not store the -1 of an empty one.
    const bool known =
        settings.language >= kLanguageAsDesktop && settings.language <= kLanguageEnglish;
    language_box_->setCurrentIndex(known ? settings.language : kLanguageAsDesktop);
    if (auto* ok = findChild<QPushButton*>("OKBtn")) ok->setFocus();
}

// Everything is checked before anything is written: a refused buffer size leaves the settings as
// they were and the dialog open for correction.
void OptionsDialog::ok_clicked() {
    std::string text;
    platform::utf8_to_cp932(buffer_size_edit_->text().toStdString(), text);
    const std::optional<int32_t> parsed = parse_integer(text);
    // Text that is no integer becomes -1 and so falls into the same range check and warning as a
    // wrong number. 1 and 63 are accepted; 0, 64 and "abc" are refused.
    const int32_t value = parsed.value_or(-1);
    if (value < 1 || value > 63) {
        context_.boxes->show(BoxKind::Warning,
                             screen_text("tav::OptionsDialog", "バッファのサイズが範囲外です"));
        return;
    }
    AppSettings& settings = context_.settings;
    for (std::size_t i = 0; i < kSettingsFlagCount; ++i)
        settings.*(kSettingsFlags[i].field) = boxes_[i]->isChecked() ? 1 : 0;
    // The range check above keeps the value far inside int16_t, so the cast loses nothing.
    settings.buffer_kilobytes = static_cast<int16_t>(value);
    settings.language = static_cast<int16_t>(language_box_->currentIndex());
    done(kOk);
}

// kCancel is 2, whereas QDialog::Rejected is 0, so callers must compare the result with this
// class's constants.
void OptionsDialog::cancel_clicked() { done(kCancel); }

// Without this override Escape would end the dialog with QDialog's own result 0 instead of
// kCancel.
void OptionsDialog::reject() { cancel_clicked(); }

void OptionsDialog::help_clicked() { help_jump(*context_.help, "MENU_SETUP_OPTION"); }

}  // namespace tav
