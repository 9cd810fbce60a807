// The real editor window, offscreen: names and captions, the enabling rules after clicks,
// the hint line, the byte limit of the text fields and the keyboard.
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QtTest>

#include <fstream>

#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/editor/editor.h"
#include "app/editor/window/data_set_editor.h"
#include "helpers/support.h"
#include "platform/platform.h"

using namespace tav;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

QRadioButton* item(QWidget* form, const char* group, int index) {
    auto* box = form->findChild<QGroupBox*>(group);
    if (!box) return nullptr;
    auto buttons = box->findChildren<QRadioButton*>();
    return index < buttons.size() ? buttons[index] : nullptr;
}

}  // namespace

class EditorForm : public QObject {
    Q_OBJECT
    tav_test::TempDir dir_;
    ScriptedBoxes boxes_;
    ScriptedFileDialog dialog_;
    std::unique_ptr<DataSetEditor> form_;

private slots:
    void init() {
        set_program_dir(dir_.path() + "/");
        app_settings() = AppSettings{};
        app_settings().max_datanum1 = 2;
        std::ofstream out(paths().dat_path, std::ios::binary | std::ios::trunc);
        for (int n = 1; n <= 2; ++n) {
            DataSetRecord r{};
            r.number = static_cast<int16_t>(n);
            init_data_set(r);
            out.write(reinterpret_cast<const char*>(&r), sizeof r);
        }
        out.close();
        boxes_ = ScriptedBoxes{};
        set_message_boxes(&boxes_);
        form_ = std::make_unique<DataSetEditor>(dialog_);
        form_->prepare_data_set_mode();
        form_->show();
    }
    void cleanup() {
        form_.reset();
        set_message_boxes(nullptr);
    }

    void namesAndCaptions() {
        const char* names[] = {"no1",         "title1",     "fn_call1",
                               "cf_fn_call1", "cmd_f1",     "fn1",
                               "cf_fn1",      "cmd_b1",     "rg_wc1",
                               "rg_syn1",     "rg_syn2",    "fn_syn1",
                               "cf_fn_syn1",  "rg_attr1",   "gb_attr2",
                               "attr1",       "cb_n",       "cb_r",
                               "cb_h",        "cb_s",       "cb_a",
                               "cb_f",        "cb_d",       "cb_v",
                               "gb_attr1",    "cb_kk1",     "cb_ki1",
                               "cb_ik1",      "cb_ii1",     "gb_wait1",
                               "wait_ok1",    "wait_time1", "wait_time1_sec1",
                               "cb_chk_err1", "hintline",   "Panel1",
                               "run1",        "set1",       "clr1",
                               "end1",        "Help1",      "Notebook1",
                               "TabSet1"};
        for (const char* name : names) QVERIFY2(form_->findChild<QWidget*>(name), name);
        QCOMPARE(form_->windowTitle(), q("データセット"));
        QCOMPARE(form_->findChild<QPushButton*>("set1")->text(), q("セット"));
        QCOMPARE(form_->findChild<QPushButton*>("end1")->text(), q("中止(&A)"));
        QCOMPARE(form_->findChild<QPushButton*>("Help1")->text(), q("ﾍﾙﾌﾟ(&H)"));
        QCOMPARE(form_->findChild<QGroupBox*>("rg_syn1")->title(), q("連動ファル名の使用"));
        QCOMPARE(item(form_.get(), "rg_attr1", 2)->text(), q("ＭＡＴ レベル１"));
        QCOMPARE(form_->findChild<QCheckBox*>("cb_ik1")->text(), q("一部－完全"));
        auto* tabs = form_->findChild<QTabBar*>("TabSet1");
        QStringList captions;
        for (int i = 0; i < tabs->count(); ++i) captions << tabs->tabText(i);
        QCOMPARE(captions, (QStringList{q("実行"), q("実行関連"), q("連動"), q("属性"),
                                        q("ウエイト"), q("その他")}));
        QCOMPARE(form_->findChild<QLineEdit*>("title1")->text(), q("Title 1"));
        QVERIFY(form_->findChild<QPushButton*>("run1")->isHidden());
        QCOMPARE(form_->findChild<QSpinBox*>("wait_time1_sec1")->maximum(), 999);

        form_->prepare_run_mode();
        QCOMPARE(form_->windowTitle(), q("実行"));
        QVERIFY(!form_->findChild<QPushButton*>("run1")->isHidden());
        QVERIFY(form_->findChild<QPushButton*>("set1")->isHidden());
        QVERIFY(!form_->findChild<QPushButton*>("clr1")->isEnabled());
    }

    void enablingAfterRadioClicks() {
        form_->findChild<QTabBar*>("TabSet1")->setCurrentIndex(3);
        auto* cb_n = form_->findChild<QCheckBox*>("cb_n");
        auto* cb_r = form_->findChild<QCheckBox*>("cb_r");
        auto* cb_f = form_->findChild<QCheckBox*>("cb_f");
        auto* gb_attr1 = form_->findChild<QGroupBox*>("gb_attr1");

        item(form_.get(), "rg_attr1", 1)->click();
        QVERIFY(!cb_n->isEnabled());
        QVERIFY(!cb_f->isEnabled());
        QVERIFY(cb_r->isEnabled());
        QVERIFY(!gb_attr1->isEnabled());

        cb_r->click();  // unticks R
        item(form_.get(), "rg_attr1", 2)->click();
        QVERIFY(cb_n->isEnabled() && cb_f->isEnabled() && gb_attr1->isEnabled());
        QVERIFY(!cb_r->isChecked());

        item(form_.get(), "rg_attr1", 0)->click();
        for (auto* box : form_->findChild<QWidget*>("attr1")->findChildren<QCheckBox*>()) {
            QVERIFY(box->isChecked());
            QVERIFY(!box->isEnabled());
        }

        auto* fn_syn1 = form_->findChild<QLineEdit*>("fn_syn1");
        QVERIFY(!fn_syn1->isEnabled());
        item(form_.get(), "rg_syn1", 1)->click();
        QVERIFY(fn_syn1->isEnabled());
        QVERIFY(form_->findChild<QGroupBox*>("rg_syn2")->isEnabled());

        auto* seconds = form_->findChild<QSpinBox*>("wait_time1_sec1");
        QVERIFY(seconds->isEnabled());  // the default record waits by time
        form_->findChild<QRadioButton*>("wait_ok1")->click();
        QVERIFY(!seconds->isEnabled());
        form_->findChild<QRadioButton*>("wait_time1")->click();
        QVERIFY(seconds->isEnabled());
        QCOMPARE(rules_changed(), 1);
    }

    void hintLineShowsTheStatusTip() {
        auto* set1 = form_->findChild<QPushButton*>("set1");
        auto* hintline = form_->findChild<QLabel*>("hintline");
        QCOMPARE(set1->toolTip(), q("データセット"));
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(set1, &enter);
        QCOMPARE(hintline->text(), q("現在表示しているデータをライトします"));

        app_settings().flag_use_hint1 = 0;
        QCoreApplication::sendEvent(form_->findChild<QWidget*>("no1"), &enter);
        QVERIFY(hintline->text().isEmpty());
    }

    void controlWithoutHintShowsTheEnclosingOne() {
        form_->findChild<QTabBar*>("TabSet1")->setCurrentIndex(4);
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        auto* seconds = form_->findChild<QWidget*>("wait_time1_sec1");
        auto* ok = form_->findChild<QWidget*>("wait_ok1");
        auto* hintline = form_->findChild<QLabel*>("hintline");
        QTest::mouseMove(seconds);
        QCOMPARE(hintline->text(), q("ウエイト時間を指定します（秒単位）"));
        // Back out of the field onto a button of the group, which has no hint of its own.
        QTest::mouseMove(ok);
        QCOMPARE(hintline->text(), q("次のプログラムを実行するまでのウエイト方法を指定します"));
    }

    void textFieldsHoldAtMost255Bytes() {
        auto* fn1 = form_->findChild<QLineEdit*>("fn1");
        fn1->setFocus();
        QTest::keyClicks(fn1, QString(300, 'a'));
        QCOMPARE(fn1->text().size(), 255);

        auto* title1 = form_->findChild<QLineEdit*>("title1");
        title1->clear();
        for (int i = 0; i < 130; ++i)  // 2 bytes each
            QTest::sendKeyEvent(QTest::Click, title1, Qt::Key_unknown, QString(QChar(0x8868)),
                                Qt::NoModifier);
        QCOMPARE(title1->text().size(), 127);
        QCOMPARE(form_->rules().text(TextField::title1).size(), 254u);
    }

    void enterStoresAndEscapeClears() {
        auto* title1 = form_->findChild<QLineEdit*>("title1");
        title1->selectAll();
        QTest::keyClicks(title1, "stored");
        QTest::keyClick(title1, Qt::Key_Return);
        QCOMPARE(boxes_.texts(), std::vector<std::string>{platform::cp932("　書込みました。　")});
        QCOMPARE(form_->findChild<QPushButton*>("end1")->text(), q("終了(&E)"));

        QTest::keyClick(title1, Qt::Key_Escape);
        QCOMPARE(title1->text(), q("Title 1"));
        QVERIFY(form_->isVisible());
        QCOMPARE(rules_changed(), 1);
    }

    void numberBeyondTheEndShowsTheNewDataSet() {
        auto* no1 = form_->findChild<QSpinBox*>("no1");
        no1->setFocus();
        no1->selectAll();
        QTest::keyClicks(no1, "12");
        QCOMPARE(no1->value(), 3);
        QCOMPARE(form_->findChild<QLineEdit*>("title1")->text(), q("Title 3"));
    }

private:
    int rules_changed() { return form_->rules().data_changed(); }
};

QTEST_MAIN(EditorForm)
#include "data_set_editor_test.moc"
