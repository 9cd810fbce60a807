/*
 * Shows the program's picture and version line in a fixed-size box and beeps at each
 * non-spontaneous show. OK, Escape and the close button all lead to accept(). The colour functions
 * translate between packed settings colours and QColor, whose form the panel's palette uses.
 */
#include "app/shell/windows/version_box.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>

#include "app/ui/fonts.h"
#include "app/ui/resources.h"
#include "app/ui/window_keys.h"

namespace tav {

// Red is the lowest byte, then green, then blue: 0x00FF8040 gives red 64, green 128, blue 255.
// Bits above the lowest 24 are ignored.
QColor qcolor_from_colour(uint32_t colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// The inverse of qcolor_from_colour for the three colour bytes; alpha is dropped and the top byte
// is zero.
uint32_t colour_from_qcolor(const QColor& colour) {
    return static_cast<uint32_t>(colour.red()) | static_cast<uint32_t>(colour.green()) << 8 |
           static_cast<uint32_t>(colour.blue()) << 16;
}

VersionBox::VersionBox(QWidget* parent) : QDialog(parent, dialog_window_flags()) {
    setObjectName("verbox4_f1");
    setWindowTitle(tr("バージョン情報"));
    setFixedSize(322, 259);

    panel_ = new QFrame(this);
    panel_->setObjectName("Panel1");
    panel_->setGeometry(11, 3, 300, 150);
    panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel_->setLineWidth(2);
    // Makes the panel paint its own background from the Window role, which is the role
    // set_panel_colour changes.
    panel_->setAutoFillBackground(true);

    auto* icon = new QLabel(panel_);
    icon->setObjectName("ProgramIcon");
    icon->setGeometry(11, 11, 32, 32);
    // Fits the picture into the 32 by 32 label whatever its own size.
    icon->setScaledContents(true);
    icon->setPixmap(animation_picture(0));

    auto* version = new QLabel(version_line(), panel_);
    version->setObjectName("Version");
    // The line keeps its place; a larger desktop font gets the room it needs.
    const QSize needed = version->sizeHint();
    // A hint of 180 by 14 gives 216 by 16, while one of 240 by 20 is used as it is.
    version->setGeometry(58, 47, std::max(216, needed.width()), std::max(16, needed.height()));

    auto* bevel = new QFrame(this);
    bevel->setObjectName("Bevel1");
    bevel->setGeometry(11, 160, 300, 49);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);

    auto* ok = new QPushButton(tr("&OK"), this);
    ok->setObjectName("OKButton");
    ok->setGeometry(130, 222, 70, 27);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &VersionBox::ok_clicked);
}

QColor VersionBox::panel_colour() const { return panel_->palette().color(QPalette::Window); }

// Changes one role in a copy of the panel's palette, so its other colours survive; setPalette is
// what triggers the repaint.
void VersionBox::set_panel_colour(const QColor& colour) {
    QPalette palette = panel_->palette();
    palette.setColor(QPalette::Window, colour);
    panel_->setPalette(palette);
}

void VersionBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Being restored by the window system is not a new showing and must neither beep nor count.
    if (event->spontaneous()) return;
    ++beeps_;
    QApplication::beep();  // the information sound
}

// The result is therefore Accepted even for Escape, so a caller cannot tell how the box was
// closed.
void VersionBox::reject() { ok_clicked(); }

void VersionBox::ok_clicked() { accept(); }

}  // namespace tav
