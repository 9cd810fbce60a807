#include "app/shell/windows/options_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <optional>

#include "app/core/help.h"
#include "app/core/messages.h"
#include "app/shell/startup.h"
#include "app/ui/fonts.h"
#include "platform/platform.h"

namespace tav {

const std::array<OptionsDialog::Flag, 18> OptionsDialog::kFlags = {{
    {"flag_wat_app1", "タイムウエイト時、制御調整しない", 0, 8, 8, true,
     &AppSettings::wait_without_events},
    {"flag_run_err1", "ファイル実行エラーを検出する", 0, 8, 185, false,
     &AppSettings::detect_run_errors},
    {"flag_not_cof1", "ファイル名の有効性をチェックしない", 0, 8, 200, false,
     &AppSettings::skip_file_name_check},
    {"flag_chg_atr1", "対象ファイル群の属性の変更を許可する", 0, 8, 216, false,
     &AppSettings::allow_attribute_change},
    {"flag_not_bep1", "実行後に確認音を鳴らさない", 1, 8, 8, true, &AppSettings::no_beep_after_run},
    {"flag_not_mes1", "終了時に確認メッセージを表示しない", 1, 8, 32, true,
     &AppSettings::no_end_message},
    {"flag_not_ico1", "実行時にＴＡＶをアイコン化しない", 1, 8, 56, true,
     &AppSettings::no_minimise_during_run},
    {"flag_adr_chg1", "実行時でもデータセット等を許可する", 1, 8, 80, true,
     &AppSettings::allow_editing_during_run},
    {"flag_adm_ssp1", "強制停止の使用を許可する", 1, 8, 104, true, &AppSettings::allow_force_stop},
    {"flag_acover1", "自動補完モードを使用する", 1, 8, 201, false, &AppSettings::auto_completion},
    {"flag_not_dtl1", "実行前に確認をしない", 1, 8, 216, false,
     &AppSettings::no_confirm_before_run},
    {"flag_not_anime1", "アイコンのアニメをしない", 2, 8, 9, true, &AppSettings::no_icon_animation},
    {"flag_not_afc1", "フォームサイズの自動調整をしない", 2, 8, 32, true,
     &AppSettings::no_auto_scaling},
    {"flag_use_hint1", "ステータスラインにヒントを表示する", 2, 8, 56, true,
     &AppSettings::status_line_hints},
    {"flag_use_hins1", "サムネイル形式のヒントを使用する", 2, 8, 80, true,
     &AppSettings::popup_hints},
    {"flag_nt_file1", "ファイルのアクセスを高速化する", 2, 8, 152, false,
     &AppSettings::fast_file_access},
    {"flag_use_sub1", "サブアイコンを使用する", 2, 8, 168, false, &AppSettings::use_sub_icon},
    {"flag_not_log1", "実行ログを記録しない", 1, 8, 128, true, &AppSettings::no_run_log},
}};

namespace {

constexpr const char* kPageCaptions[3] = {"実行", "実行関連", "システム"};
constexpr int kCheckBoxWidth = 330, kCheckBoxHeight = 17;

}  // namespace

OptionsDialog::OptionsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("option_f1");
    setWindowTitle(QString::fromUtf8("オプション"));
    setFont(named_font("System", 13));
    setFixedSize(466, 301);

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKBtn");
    ok->setGeometry(378, 9, 79, 30);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName("CancelBtn");
    cancel->setGeometry(378, 49, 79, 30);
    auto* help = new QPushButton(QString::fromUtf8("ﾍﾙﾌﾟ(&H)"), this);
    help->setObjectName("HelpBtn");
    help->setGeometry(378, 88, 79, 30);

    auto* group = new QGroupBox(this);
    group->setObjectName("GroupBox1");
    group->setGeometry(8, 8, 361, 281);
    notebook_ = new QStackedWidget(group);
    notebook_->setObjectName("Notebook1");
    notebook_->setGeometry(4, 8, 353, 244);
    QWidget* pages[3];
    for (int i = 0; i < 3; ++i) {
        pages[i] = new QWidget(notebook_);
        pages[i]->setObjectName(QString("page%1").arg(i + 1));
        notebook_->addWidget(pages[i]);
    }

    tab_set_ = new QTabBar(group);
    tab_set_->setObjectName("TabSet1");
    tab_set_->setShape(QTabBar::RoundedSouth);
    tab_set_->setDrawBase(false);
    tab_set_->setFont(named_font("ＭＳ ゴシック", 15));
    QPalette tab_palette = tab_set_->palette();
    tab_palette.setColor(QPalette::ButtonText, Qt::black);
    tab_palette.setColor(QPalette::WindowText, Qt::black);
    tab_set_->setPalette(tab_palette);
    // The tabs carry the captions of the pages, in page order.
    for (const char* caption : kPageCaptions) tab_set_->addTab(QString::fromUtf8(caption));
    tab_set_->setGeometry(4, 254, 353, 24);

    for (std::size_t i = 0; i < kFlags.size(); ++i) {
        const Flag& flag = kFlags[i];
        auto* box = new QCheckBox(tr(flag.caption), pages[flag.page]);
        box->setObjectName(flag.name);
        box->setGeometry(flag.x, flag.y, kCheckBoxWidth, kCheckBoxHeight);
        if (!flag.shown) {
            box->setVisible(false);
            box->setEnabled(false);
        }
        boxes_[i] = box;
    }
    auto* label1 = new QLabel(QString::fromUtf8("バッファサイズ"), pages[2]);
    label1->setObjectName("Label1");
    label1->setGeometry(89, 203, 120, 17);
    buffer_size_edit_ = new QLineEdit(pages[2]);
    buffer_size_edit_->setObjectName("buf");
    buffer_size_edit_->setGeometry(216, 200, 50, 22);
    label1->setBuddy(buffer_size_edit_);
    auto* label2 = new QLabel(QString::fromUtf8("Ｋバイト"), pages[2]);
    label2->setObjectName("Label2");
    label2->setGeometry(272, 203, 70, 17);

    connect(tab_set_, &QTabBar::currentChanged, notebook_, &QStackedWidget::setCurrentIndex);
    tab_set_->setCurrentIndex(2);  // opens on "システム"
    notebook_->setCurrentIndex(2);

    connect(ok, &QPushButton::clicked, this, &OptionsDialog::ok_clicked);
    connect(cancel, &QPushButton::clicked, this, &OptionsDialog::cancel_clicked);
    connect(help, &QPushButton::clicked, this, &OptionsDialog::help_clicked);
    ok->setFocus();
}

QCheckBox* OptionsDialog::check_box(const char* flag_name) const {
    for (std::size_t i = 0; i < kFlags.size(); ++i)
        if (std::string_view(kFlags[i].name) == flag_name) return boxes_[i];
    return nullptr;
}

void OptionsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) on_show();
}

void OptionsDialog::on_show() {
    const AppSettings& settings = app_settings();
    for (std::size_t i = 0; i < kFlags.size(); ++i)
        boxes_[i]->setChecked(settings.*(kFlags[i].field) == 1);
    buffer_size_edit_->setText(QString::number(settings.buffer_kilobytes));
    if (auto* ok = findChild<QPushButton*>("OKBtn")) ok->setFocus();
}

void OptionsDialog::ok_clicked() {
    std::string text;
    platform::utf8_to_cp932(buffer_size_edit_->text().toStdString(), text);
    const std::optional<int32_t> parsed = parse_run_argument(text);
    const int32_t value = parsed.value_or(-1);
    if (value < 1 || value > 63) {
        show_warning(platform::cp932("バッファのサイズが範囲外です"));
        return;
    }
    AppSettings& settings = app_settings();
    for (std::size_t i = 0; i < kFlags.size(); ++i)
        settings.*(kFlags[i].field) = boxes_[i]->isChecked() ? 1 : 0;
    settings.buffer_kilobytes = static_cast<int16_t>(value);
    done(kOk);
}

void OptionsDialog::cancel_clicked() { done(kCancel); }

void OptionsDialog::reject() { cancel_clicked(); }

void OptionsDialog::help_clicked() { help_jump("MENU_SETUP_OPTION"); }

}  // namespace tav
