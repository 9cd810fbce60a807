/*
 * Shows a modal message box and turns the button pressed into the caller's answer. show converts
 * CP932 text to UTF-8 and hands it to show_utf8, which picks icon, sound and buttons from the
 * kind, then blocks in exec() until the box is closed.
 */
#include "app/ui/qt_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "app/ui/fonts.h"
#include "platform/platform.h"

namespace tav {

namespace {

QString qt_text(std::string_view cp932_text) {
    return QString::fromStdString(platform::utf8(cp932_text));
}

}  // namespace

int QtBoxes::show(BoxKind kind, std::string_view text) {
    return show_utf8(kind, platform::utf8(text));
}

int QtBoxes::show_utf8(BoxKind kind, std::string_view utf8_text) {
    QMessageBox::Icon icon = QMessageBox::Information;
    bool question = false;
    // The beep comes before exec(), since that returns only after the user has answered.
    bool sound = false;
    switch (kind) {
        case BoxKind::Warning:
            icon = QMessageBox::Warning;
            sound = true;
            break;
        case BoxKind::Error:
            icon = QMessageBox::Critical;
            sound = true;
            break;
        case BoxKind::AskYesNoBeep:
            icon = QMessageBox::Question;
            question = sound = true;
            break;
        case BoxKind::AskYesNo:
            icon = QMessageBox::Question;
            question = true;
            break;
        case BoxKind::Info:
            break;
        case BoxKind::InfoBeep:
            sound = true;
            break;
    }
    // The host has one beep for every kind that sounds; the kinds differ by caption and icon.
    if (sound) QApplication::beep();

    // NoButton leaves the box empty, so that the buttons added below are its only ones.
    QMessageBox box(icon, qt_text(box_caption(kind)),
                    QString::fromUtf8(utf8_text.data(), static_cast<qsizetype>(utf8_text.size())),
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setObjectName("message_box");
    QAbstractButton* yes = nullptr;
    if (question) {
        yes = box.addButton(QCoreApplication::translate("tav::QtBoxes", "はい(&Y)"),
                            QMessageBox::YesRole);
        yes->setObjectName("yes_button");
        QPushButton* no = box.addButton(QCoreApplication::translate("tav::QtBoxes", "いいえ(&N)"),
                                        QMessageBox::NoRole);
        no->setObjectName("no_button");
        box.setDefaultButton(static_cast<QPushButton*>(yes));
        // Escape or closing the window counts as this button, so a question left unanswered
        // returns kNo, while Enter takes the default, yes.
        box.setEscapeButton(no);
    } else {
        QPushButton* ok = box.addButton(QString::fromUtf8("OK"), QMessageBox::AcceptRole);
        ok->setObjectName("ok_button");
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
    }
    // Must follow the text and buttons, because centring first fits the window to its contents.
    centre_on_screen(box);
    box.exec();
    // Boxes that ask nothing return 0 however they were closed.
    if (!question) return 0;
    return box.clickedButton() == yes ? kYes : kNo;
}

}  // namespace tav
