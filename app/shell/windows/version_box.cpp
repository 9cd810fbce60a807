#include "app/shell/windows/version_box.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "app/ui/fonts.h"
#include "app/ui/resources.h"

namespace tav {

QColor qcolor_from_colour(uint32_t colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

uint32_t colour_from_qcolor(const QColor& colour) {
    return static_cast<uint32_t>(colour.red()) | static_cast<uint32_t>(colour.green()) << 8 |
           static_cast<uint32_t>(colour.blue()) << 16;
}

VersionBox::VersionBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("verbox4_f1");
    setWindowTitle(tr("バージョン情報"));
    setFont(named_font("System", 13));
    setFixedSize(322, 259);

    panel_ = new QFrame(this);
    panel_->setObjectName("Panel1");
    panel_->setGeometry(11, 3, 300, 150);
    panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel_->setLineWidth(2);
    panel_->setAutoFillBackground(true);

    auto* icon = new QLabel(panel_);
    icon->setObjectName("ProgramIcon");
    icon->setGeometry(11, 11, 32, 32);
    icon->setScaledContents(true);
    icon->setPixmap(animation_picture(0));

    auto* version = new QLabel(version_line(), panel_);
    version->setObjectName("Version");
    version->setGeometry(58, 47, 216, 16);

    auto* bevel = new QFrame(this);
    bevel->setObjectName("Bevel1");
    bevel->setGeometry(11, 160, 300, 49);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    ok->setGeometry(130, 222, 70, 27);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &VersionBox::ok_clicked);

    may_close_ = true;
}

QColor VersionBox::panel_colour() const { return panel_->palette().color(QPalette::Window); }

void VersionBox::set_panel_colour(const QColor& colour) {
    QPalette palette = panel_->palette();
    palette.setColor(QPalette::Window, colour);
    panel_->setPalette(palette);
}

void VersionBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    may_close_ = false;
    beep();  // the information sound
}

void VersionBox::beep() {
    ++beeps_;
    QApplication::beep();
}

bool VersionBox::close_allowed() {
    if (may_close_) return true;
    beep();
    return false;
}

void VersionBox::closeEvent(QCloseEvent* event) {
    if (close_allowed()) {
        QDialog::closeEvent(event);
    } else {
        event->ignore();
    }
}

void VersionBox::reject() {
    if (close_allowed()) QDialog::reject();
}

void VersionBox::ok_clicked() {
    may_close_ = true;
    accept();
}

}  // namespace tav
