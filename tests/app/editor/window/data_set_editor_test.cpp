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
#include <QTimer>
#include <QtTest>

#include <fstream>

#include "app/core/context.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/editor/editor.h"
#include "app/editor/window/data_set_editor.h"
#include "app/preview/window/preview_model.h"
#include "app/preview/window/preview_window.h"
#include "helpers/support.h"
#include "platform/platform.h"

using namespace tav;

namespace {

// Decodes the literals as UTF-8 explicitly, because the expected Japanese captions have to match
// the widgets' text character by character.
QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Finds the radio button by its position among the group's descendants, counted from zero in the
// order findChildren returns them. A missing group or an index past the end gives nullptr. Only
// the upper bound is checked, so index must not be negative.
QRadioButton* item(QWidget* form, const char* group, int index) {
    auto* box = form->findChild<QGroupBox*>(group);
    if (!box) return nullptr;
    auto buttons = box->findChildren<QRadioButton*>();
    return index < buttons.size() ? buttons[index] : nullptr;
}

}  // namespace

// QtTest runs each private slot as one test, with init() before it and cleanup() after it, so
// every test starts from a freshly written file of two records and a new window. One EditorForm
// object serves all tests, so whatever a test changes in the members has to be restored by init().
// Tests find widgets by object name, drive them with clicks and keys, then compare the widgets,
// the rules behind the window and the record read back from the file.
class EditorForm : public QObject {
    Q_OBJECT
    tav_test::TempDir dir_;
    // context.boxes points at this member, so it has to live as long as the window that uses the
    // context.
    ScriptedBoxes boxes_;
    AppContext context;
    ScriptedFileDialog dialog_;
    // Declared last and therefore destroyed first, while the context, the boxes and the dialog
    // handed to it still exist.
    std::unique_ptr<DataSetEditor> form_;

private slots:
    // The order matters: first the directory, then the settings and the file, and the window last,
    // because it shows record 1 as soon as it is prepared.
    void init() {
        set_program_dir(context.paths, dir_.path() + "/");
        context.settings = AppSettings{};
        // With two stored data sets, number 3 is the new one; the tests on the number field rely
        // on this.
        context.settings.data_set_count = 2;
        std::ofstream out(context.paths.dat_path, std::ios::binary | std::ios::trunc);
        for (int n = 1; n <= 2; ++n) {
            // Zeroed first, so that no indeterminate bytes reach the file, and numbered before
            // init_data_set is called. The tests later find "Title 1" as the title of record 1.
            DataSetRecord r{};
            r.number = static_cast<int16_t>(n);
            init_data_set(r);
            // Records are written as raw structs one after the other, so record 2 starts at offset
            // sizeof r.
            out.write(reinterpret_cast<const char*>(&r), sizeof r);
        }
        // Closing flushes the stream. Without it the bytes could still sit in the buffer while the
        // window below reads the file, since out lives until the end of init().
        out.close();
        // Drops the messages gathered by the previous test; enterStoresAndEscapeCloses compares
        // the whole list and would fail on leftovers.
        boxes_ = ScriptedBoxes{};
        context.boxes = &boxes_;
        form_ = std::make_unique<DataSetEditor>(context, dialog_);
        form_->prepare_data_set_mode();
        form_->show();
    }
    // Destroys the window before the next init() rewrites the file and the settings under it.
    void cleanup() { form_.reset(); }

    void namesAndCaptions() {
        // Object names are how the tests reach the widgets, so renaming one in the window breaks
        // lookups here even if nothing changes on screen.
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
        // The name is passed as the failure message too, so a failed lookup says which widget is
        // missing.
        for (const char* name : names) QVERIFY2(form_->findChild<QWidget*>(name), name);
        QCOMPARE(form_->windowTitle(), q("データセット"));
        QCOMPARE(form_->findChild<QPushButton*>("set1")->text(), q("セット(&S)"));
        QCOMPARE(form_->findChild<QPushButton*>("clr1")->text(), q("クリア(&L)"));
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
        // isHidden() tells whether the button itself was hidden, whatever the state of its
        // parents, so the check does not depend on the window being on screen.
        QVERIFY(form_->findChild<QPushButton*>("run1")->isHidden());
        QCOMPARE(form_->findChild<QSpinBox*>("wait_time1_sec1")->maximum(), 999);

        // The same window is switched over, not built again: run1 takes the place of set1, and
        // clr1 stays but is disabled.
        form_->prepare_run_mode();
        QCOMPARE(form_->windowTitle(), q("実行"));
        QVERIFY(!form_->findChild<QPushButton*>("run1")->isHidden());
        QVERIFY(form_->findChild<QPushButton*>("set1")->isHidden());
        QVERIFY(!form_->findChild<QPushButton*>("clr1")->isEnabled());
    }

    void previewShowsTheDataSetAsEditedInBothModes() {
        auto* button = form_->findChild<QPushButton*>("preview1");
        QVERIFY(button);
        QCOMPARE(button->text(), q("プレビュー(&P)"));
        // Its access key is Alt+P, and no other control of the window claims it.
        QCOMPARE(QKeySequence::mnemonic(button->text()), QKeySequence(Qt::ALT | Qt::Key_P));
        for (QAbstractButton* other : form_->findChildren<QAbstractButton*>())
            if (other != button)
                QVERIFY2(QKeySequence::mnemonic(other->text()) != QKeySequence(Qt::ALT | Qt::Key_P),
                         qPrintable(other->objectName()));
        QCOMPARE(button->toolTip(), q("プレビュー"));
        QVERIFY(button->statusTip().contains(q("起動せずに")));
        QVERIFY(button->isVisible());

        // Two files match *.txt, so the preview must have two rows. The space in the first name
        // checks that a file name is not split into two.
        dir_.file("in/a b.txt");
        dir_.file("in/c.txt");
        form_->findChild<QLineEdit*>("fn_call1")->setText("/bin/true");
        form_->findChild<QLineEdit*>("cmd_f1")->setText("-x \"y z\"");
        form_->findChild<QLineEdit*>("fn1")->setText(
            QString::fromStdString(dir_.path() + "/in/*.txt"));
        // Data set mode comes first, as init() left it. The fields are filled again after the
        // switch to run mode, so the second pass does not depend on their surviving it.
        for (bool run_mode : {false, true}) {
            if (run_mode) {
                form_->prepare_run_mode();
                form_->findChild<QLineEdit*>("fn_call1")->setText("/bin/true");
                form_->findChild<QLineEdit*>("cmd_f1")->setText("-x \"y z\"");
                form_->findChild<QLineEdit*>("fn1")->setText(
                    QString::fromStdString(dir_.path() + "/in/*.txt"));
            }
            QVERIFY(button->isVisible());
            // Starts at a value no model returns, so that if the preview never opens the
            // comparison with 2 fails instead of passing on an old number.
            int rows = -1;
            QStringList second_arguments;
            QString title;
            // Looks for the preview once its own event loop runs, reads it and closes it.
            QTimer poll;
            // The lambda holds references to locals of this loop pass. That works because poll is
            // one of them and is destroyed in the same pass, so it cannot fire later.
            connect(&poll, &QTimer::timeout, [&] {
                auto* window = qobject_cast<PreviewWindow*>(QApplication::activeModalWidget());
                if (window == nullptr) return;
                // Stopped before reading, so that a further tick cannot append the same rows
                // again.
                poll.stop();
                rows = window->model()->rowCount();
                title = window->windowTitle();
                // The command text -x "y z" splits into two arguments, -x and y z: the quotes keep
                // the words together and are dropped. The second argument is one column after
                // kFirstArgumentColumn and is the same for both files.
                for (int row = 0; row < rows; ++row)
                    second_arguments << window->model()
                                            ->index(row, PreviewModel::kFirstArgumentColumn + 1)
                                            .data(PreviewModel::kTextRole)
                                            .toString();
                // Ends the preview's event loop, which lets the click() below return.
                window->reject();
            });
            // Has to start before the click: click() does not return while the modal preview is
            // open, so only a timer can act on it meanwhile.
            poll.start(5);
            button->click();
            QCOMPARE(rows, 2);
            QCOMPARE(second_arguments, (QStringList{"y z", "y z"}));
            QVERIFY(title.contains(q("プレビュー")));
            QVERIFY(form_->isVisible());  // the editor stays open, nothing stored
        }
        // Reads record 1 from the file, not from the window. Its cmd_before is still empty
        // although cmd_f1 was filled in, which shows that previewing stored nothing.
        DataSetRecord stored{};
        QCOMPARE(read_data_set(context, 1, stored), int16_t(0));
        QCOMPARE(field_text(stored.cmd_before), std::string());
    }

    void enablingAfterRadioClicks() {
        // Page 3, counted from zero, is "属性", which holds the attribute controls.
        form_->findChild<QTabBar*>("TabSet1")->setCurrentIndex(3);
        auto* normal = form_->findChild<QCheckBox*>("cb_n");
        auto* read_only = form_->findChild<QCheckBox*>("cb_r");
        auto* file = form_->findChild<QCheckBox*>("cb_f");
        auto* relation_group = form_->findChild<QGroupBox*>("gb_attr1");

        // The second choice locks N, F and the relation group but leaves R open to the user.
        item(form_.get(), "rg_attr1", 1)->click();
        QVERIFY(!normal->isEnabled());
        QVERIFY(!file->isEnabled());
        QVERIFY(read_only->isEnabled());
        QVERIFY(!relation_group->isEnabled());

        read_only->click();  // unticks R
        // The third choice opens everything again and must not tick R back on: what the user
        // unticked stays unticked.
        item(form_.get(), "rg_attr1", 2)->click();
        QVERIFY(normal->isEnabled() && file->isEnabled() && relation_group->isEnabled());
        QVERIFY(!read_only->isChecked());

        // The first choice ticks every attribute box and locks it, including R, which was unticked
        // a moment ago. The loop takes the boxes from attr1, so a box added there later is covered
        // too.
        item(form_.get(), "rg_attr1", 0)->click();
        for (auto* box : form_->findChild<QWidget*>("attr1")->findChildren<QCheckBox*>()) {
            QVERIFY(box->isChecked());
            QVERIFY(!box->isEnabled());
        }

        auto* linked_name = form_->findChild<QLineEdit*>("fn_syn1");
        QVERIFY(!linked_name->isEnabled());
        // The linked name can be edited only once linking is chosen; the second item of rg_syn1
        // opens the name field and rg_syn2 together.
        item(form_.get(), "rg_syn1", 1)->click();
        QVERIFY(linked_name->isEnabled());
        QVERIFY(form_->findChild<QGroupBox*>("rg_syn2")->isEnabled());

        auto* seconds = form_->findChild<QSpinBox*>("wait_time1_sec1");
        QVERIFY(seconds->isEnabled());  // the default record waits by time
        form_->findChild<QRadioButton*>("wait_ok1")->click();
        QVERIFY(!seconds->isEnabled());
        form_->findChild<QRadioButton*>("wait_time1")->click();
        QVERIFY(seconds->isEnabled());
        // The clicks above must have marked the data as changed.
        QCOMPARE(rules_changed(), 1);
    }

    void hintLineShowsTheStatusTip() {
        auto* store_button = form_->findChild<QPushButton*>("set1");
        auto* hint_line = form_->findChild<QLabel*>("hintline");
        QCOMPARE(store_button->toolTip(), q("データセット"));
        // The event is sent straight to the widget, so the test needs neither a real pointer nor
        // an exposed window.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(store_button, &enter);
        QCOMPARE(hint_line->text(), q("現在表示しているデータをライトします"));

        // The setting is changed while the window is open and must take effect at the next Enter
        // event. The earlier hint is still in the line at this point, so an empty text shows that
        // it is cleared and not merely left alone.
        context.settings.status_line_hints = 0;
        QCoreApplication::sendEvent(form_->findChild<QWidget*>("no1"), &enter);
        QVERIFY(hint_line->text().isEmpty());
    }

    void controlWithoutHintShowsTheEnclosingOne() {
        // The wait controls are on page 4, and the page must be in front and the window exposed
        // before simulated mouse moves can reach them.
        form_->findChild<QTabBar*>("TabSet1")->setCurrentIndex(4);
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        auto* seconds = form_->findChild<QWidget*>("wait_time1_sec1");
        auto* ok = form_->findChild<QWidget*>("wait_ok1");
        auto* hint_line = form_->findChild<QLabel*>("hintline");
        QTest::mouseMove(seconds);
        QCOMPARE(hint_line->text(), q("ウエイト時間を指定します（秒単位）"));
        // Back out of the field onto a button of the group, which has no hint of its own.
        QTest::mouseMove(ok);
        QCOMPARE(hint_line->text(), q("次のプログラムを実行するまでのウエイト方法を指定します"));
    }

    void textFieldsHoldAtMost255Bytes() {
        auto* target_group = form_->findChild<QLineEdit*>("fn1");
        target_group->setFocus();
        // Of 300 one-byte characters the first 255 are kept and the other 45 are dropped.
        QTest::keyClicks(target_group, QString(300, 'a'));
        QCOMPARE(target_group->text().size(), 255);

        auto* title = form_->findChild<QLineEdit*>("title1");
        title->clear();
        // The limit counts bytes, not characters: 127 characters take 254 bytes, and a 128th would
        // make 256. So the field stops one byte short of 255 and does not store half a character.
        // The character travels as the text of the key event, since no key code stands for it.
        for (int i = 0; i < 130; ++i)  // 2 bytes each
            QTest::sendKeyEvent(QTest::Click, title, Qt::Key_unknown, QString(QChar(0x8868)),
                                Qt::NoModifier);
        QCOMPARE(title->text().size(), 127);
        QCOMPARE(form_->rules().text(TextField::title).size(), 254u);
    }

    // Escape is the close button ("終了" once stored): it closes without touching the fields.
    void enterStoresAndEscapeCloses() {
        auto* title = form_->findChild<QLineEdit*>("title1");
        // The selection makes the typed text replace "Title 1" instead of being added to it.
        title->selectAll();
        QTest::keyClicks(title, "stored");
        QTest::keyClick(title, Qt::Key_Return);
        // Comparing the whole list also proves that storing showed exactly one message.
        QCOMPARE(boxes_.texts(), std::vector<std::string>{platform::cp932("　書込みました。　")});
        // Before storing, the caption of this button was "中止(&A)"; a stored data set leaves
        // nothing to abort.
        QCOMPARE(form_->findChild<QPushButton*>("end1")->text(), q("終了(&E)"));

        QTest::keyClick(title, Qt::Key_Escape);
        QVERIFY(!form_->isVisible());
        QCOMPARE(title->text(), q("stored"));
        QCOMPARE(boxes_.texts().size(), 1u);  // nothing asked
    }

    void numberBeyondTheEndShowsTheNewDataSet() {
        auto* number = form_->findChild<QSpinBox*>("no1");
        number->setFocus();
        number->selectAll();
        // With two data sets the highest number is 3, so 12 becomes 3. A plain QSpinBox would
        // refuse the second digit and stay at 1.
        QTest::keyClicks(number, "12");
        QCOMPARE(number->value(), 3);
        QCOMPARE(form_->findChild<QLineEdit*>("title1")->text(), q("Title 3"));
    }

    void numberWithMoreDigitsThanTheRangeIsLimitedToTheNewDataSet() {
        // Raised after the window was built, so the upper limit has to follow the current count:
        // 2000 stored sets plus the new one make 2001.
        context.settings.data_set_count = 2000;
        auto* no1 = form_->findChild<QSpinBox*>("no1");
        no1->setFocus();
        no1->selectAll();
        // Five digits where the limit has four. A plain QSpinBox would refuse the last digit and
        // stay at 1000; the editor has to take the input and lower it to 2001.
        QTest::keyClicks(no1, "10000");
        QCOMPARE(no1->value(), 2001);
        // The rules must follow the corrected number as well, not just the field, because they
        // decide which record is shown and stored.
        QCOMPARE(form_->rules().number(), 2001);
        QCOMPARE(form_->findChild<QLineEdit*>("title1")->text(), q("Title 2001"));
    }

    void programsAtOnceAreStoredAndReadBack() {
        auto* limit = form_->findChild<QSpinBox*>("max_running1");
        QVERIFY(limit != nullptr);
        QCOMPARE(limit->minimum(), 0);
        QCOMPARE(limit->maximum(), 999);
        QCOMPARE(limit->value(), 0);  // every data set stored before has no limit
        QCOMPARE(limit->toolTip(), q("同時実行数"));
        QVERIFY(form_->findChild<QGroupBox*>("gb_limit1") != nullptr);
        limit->setFocus();
        limit->selectAll();
        QTest::keyClicks(limit, "4");
        QCOMPARE(rules_changed(), 1);
        QTest::mouseClick(form_->findChild<QPushButton*>("set1"), Qt::LeftButton);
        // The record is read from the file, so this checks what was written and not what the
        // window remembers.
        DataSetRecord stored{};
        QCOMPARE(read_data_set(context, 1, stored), int16_t{0});
        QCOMPARE(int(stored.max_running), 4);
        // Storing the limit must leave the reserved part of the record at zero.
        QCOMPARE(int(stored.reserved[0]), 0);

        auto* number = form_->findChild<QSpinBox*>("no1");
        // Going to number 2 and back makes the window load both records again. The 0 shows that
        // the limit does not leak into another data set, the 4 that it returns from the file.
        number->setValue(2);
        QCOMPARE(limit->value(), 0);
        number->setValue(1);
        QCOMPARE(limit->value(), 4);
        limit->selectAll();
        QTest::keyClicks(limit, "x");  // not a number: the lowest value
        QCOMPARE(form_->rules().max_running(), 0);
    }

    void whereItRunsAndTheSbatchOptionsAreStoredAndReadBack() {
        auto* group = form_->findChild<QGroupBox*>("rg_run_on1");
        auto* options = form_->findChild<QLineEdit*>("slurm_options1");
        QVERIFY(group != nullptr && options != nullptr);
        // On the page "実行関連", with the wildcard expansion.
        QCOMPARE(group->parentWidget()->objectName(), QString("page_run_related"));
        const QList<QRadioButton*> items = group->findChildren<QRadioButton*>();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->text(), q("このコンピュータ"));
        QCOMPARE(items[1]->text(), q("Slurm クラスタ"));
        QVERIFY(items[0]->isChecked());  // a new data set runs here
        QCOMPARE(options->text(), QString());
        QCOMPARE(options->accessibleName(), q("sbatch の追加オプション"));
        // Chooses the cluster before the options are typed; both changes are then stored by a
        // single press of set1.
        items[1]->click();
        options->setFocus();
        QTest::keyClicks(options, "--partition=gpu --mem=4G");
        QCOMPARE(rules_changed(), 1);
        QTest::mouseClick(form_->findChild<QPushButton*>("set1"), Qt::LeftButton);
        DataSetRecord stored{};
        QCOMPARE(read_data_set(context, 1, stored), int16_t{0});
        QCOMPARE(int(stored.run_on), int(tav::kRunOnSlurm));
        // The field is read as zero-terminated text, so the comparison also shows that it ends
        // right after the last option.
        QCOMPARE(QString::fromLatin1(stored.slurm_options), QString("--partition=gpu --mem=4G"));
        auto* number = form_->findChild<QSpinBox*>("no1");
        // Record 2 was never edited, so it must show the defaults and not what was typed for
        // record 1.
        number->setValue(2);
        QVERIFY(items[0]->isChecked());
        QCOMPARE(options->text(), QString());
        number->setValue(1);
        QVERIFY(items[1]->isChecked());
        QCOMPARE(options->text(), QString("--partition=gpu --mem=4G"));
        // Switched back, it runs here; the options stay.
        items[0]->click();
        // Stored again after switching back: run_on changes in the file while the option text must
        // not be emptied, so the user finds it again on returning to the cluster.
        QTest::mouseClick(form_->findChild<QPushButton*>("set1"), Qt::LeftButton);
        QCOMPARE(read_data_set(context, 1, stored), int16_t{0});
        QCOMPARE(int(stored.run_on), int(tav::kRunOnThisComputer));
        QCOMPARE(QString::fromLatin1(stored.slurm_options), QString("--partition=gpu --mem=4G"));
    }

    void timeLimitAndKeptOutputAreStoredAndReadBack() {
        auto* limit = form_->findChild<QSpinBox*>("time_limit1");
        auto* keep = form_->findChild<QCheckBox*>("keep_output1");
        QVERIFY(limit != nullptr && keep != nullptr);
        QVERIFY(form_->findChild<QGroupBox*>("gb_time_limit1") != nullptr);
        QCOMPARE(limit->minimum(), 0);
        QCOMPARE(limit->maximum(), 86400);
        QCOMPARE(limit->value(), 0);
        QVERIFY(keep->isChecked());  // a new data set keeps its output
        QCOMPARE(limit->toolTip(), q("時間制限"));
        QCOMPARE(keep->toolTip(), q("出力を残す"));
        limit->setFocus();
        limit->selectAll();
        QTest::keyClicks(limit, "90");
        // The box starts ticked, so one click unticks it and the stored keep_output has to become
        // 0.
        keep->click();
        QCOMPARE(rules_changed(), 1);
        QTest::mouseClick(form_->findChild<QPushButton*>("set1"), Qt::LeftButton);
        DataSetRecord stored{};
        QCOMPARE(read_data_set(context, 1, stored), int16_t{0});
        QCOMPARE(int(stored.time_limit), 90);
        QCOMPARE(int(stored.keep_output), 0);
        auto* number = form_->findChild<QSpinBox*>("no1");
        // Record 2 still has no limit and keeps its output. Returning to record 1 must bring back
        // 90 and the unticked box, both differing from those defaults.
        number->setValue(2);
        QCOMPARE(limit->value(), 0);
        QVERIFY(keep->isChecked());
        number->setValue(1);
        QCOMPARE(limit->value(), 90);
        QVERIFY(!keep->isChecked());
    }

    // Stored values that a run would not use as they stand: the editor shows what it uses.
    void storedValuesOutOfRangeShowAsTheRunUsesThem() {
        struct Case {
            int32_t stored_limit;
            uint8_t stored_keep;
            int shown_limit;
            bool shown_keep;
        };
        // A limit below zero shows as 0, so -7 gives 0, and one above the maximum is lowered, so
        // 100000 gives 86400; 45 lies in range and stays. For keep_output any value but zero
        // counts as yes, so 9 ticks the box just as 1 does.
        const Case cases[] = {{-7, 0, 0, false}, {100000, 9, 86400, true}, {45, 1, 45, true}};
        for (const Case& c : cases) {
            DataSetRecord r{};
            r.number = 2;
            init_data_set(r);
            r.time_limit = c.stored_limit;
            r.keep_output = c.stored_keep;
            QCOMPARE(write_data_set(context, r), int16_t{0});
            // The record was written behind the window's back, so a new window is built to read
            // it. The old one is destroyed first, so two windows never share the context.
            form_.reset();
            form_ = std::make_unique<DataSetEditor>(context, dialog_);
            form_->prepare_data_set_mode();
            form_->show();
            form_->findChild<QSpinBox*>("no1")->setValue(2);
            QCOMPARE(form_->findChild<QSpinBox*>("time_limit1")->value(), c.shown_limit);
            QCOMPARE(form_->findChild<QCheckBox*>("keep_output1")->isChecked(), c.shown_keep);
            // The rules must report the corrected limit too, not the raw stored value.
            QCOMPARE(form_->rules().time_limit(), c.shown_limit);
        }
    }

    // A stored wait_type other than 0 and 1 means no wait: neither button is ticked, and the
    // value is stored and run as it is until the user chooses a button.
    void aWaitTypeThatMeansNoWaitIsKeptUntilAButtonIsChosen() {
        DataSetRecord r{};
        r.number = 2;
        init_data_set(r);
        r.wait_type = 2;
        QCOMPARE(write_data_set(context, r), int16_t{0});
        auto* answer = form_->findChild<QRadioButton*>("wait_ok1");
        auto* timed = form_->findChild<QRadioButton*>("wait_time1");
        auto* number = form_->findChild<QSpinBox*>("no1");
        auto* store = form_->findChild<QPushButton*>("set1");
        // Reads the file anew at each call. A failed read gives -1, which none of the comparisons
        // expects, so it cannot pass for a stored value.
        auto stored_wait_type = [this] {
            DataSetRecord stored{};
            return read_data_set(context, 2, stored) == 0 ? int(stored.wait_type) : -1;
        };
        number->setValue(2);
        QVERIFY(!answer->isChecked());
        QVERIFY(!timed->isChecked());
        // Seconds matter only when waiting by time, so with neither button ticked the field is
        // locked.
        QVERIFY(!form_->findChild<QSpinBox*>("wait_time1_sec1")->isEnabled());
        // Edits a different field, so that storing rewrites the record without the user having
        // touched the wait buttons.
        form_->findChild<QLineEdit*>("title1")->setText("changed");
        QTest::mouseClick(store, Qt::LeftButton);
        QCOMPARE(stored_wait_type(), 2);

        // The same value must also survive the way through run mode: chosen() holds the record
        // picked for the run, and its wait_type is still 2.
        form_->prepare_run_mode();
        number->setValue(2);
        QTest::mouseClick(form_->findChild<QPushButton*>("run1"), Qt::LeftButton);
        QCOMPARE(int(form_->rules().chosen().wait_type), 2);

        // Back to data set mode in the same window, so the widget pointers taken above remain
        // valid. The number is set again so that record 2 is the one edited.
        form_->prepare_data_set_mode();
        form_->show();
        number->setValue(2);
        QVERIFY(!answer->isChecked());
        // The click is the user's choice, and from here the odd value gives way: wait_ok1 stores 0
        // in place of 2.
        answer->click();
        QTest::mouseClick(store, Qt::LeftButton);
        QCOMPARE(stored_wait_type(), 0);
        QVERIFY(answer->isChecked());
    }

private:
    // Gives 1 once an edit has been made. It is a plain private method and not a slot, because
    // QtTest would run a private slot as a test.
    int rules_changed() { return form_->rules().data_changed(); }
};

// Supplies main() with an application object and runs the test slots in the order they are
// declared. The .moc include after it is needed because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(EditorForm)
#include "data_set_editor_test.moc"
