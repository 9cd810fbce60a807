/*
 * Shows a picture in a small frameless tool window that the user can drag and drop files on. A
 * label covers the whole window, so mouse presses reach the label first and an event filter turns
 * them into window moves. Stacking changes go through the window flags, which forces a hide and a
 * new show.
 */
#include "app/shell/windows/sub_icon.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QWindow>

namespace tav {

// Each known value also clears the opposite hint, so both are never set together: flags with the
// bottom hint and value 1 come back with only the top hint.
Qt::WindowFlags stacking_flags(Qt::WindowFlags flags, int window_stacking) {
    switch (window_stacking) {
        case 0:
            return flags & ~(Qt::WindowStaysOnTopHint | Qt::WindowStaysOnBottomHint);
        case 1:
            return (flags & ~Qt::WindowStaysOnBottomHint) | Qt::WindowStaysOnTopHint;
        case 2:
            return (flags & ~Qt::WindowStaysOnTopHint) | Qt::WindowStaysOnBottomHint;
        default:
            return flags;
    }
}

SubIcon::SubIcon(const QPixmap& picture, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName("subicon1_f1");
    setWindowTitle("sub icon");
    image_ = new QLabel(this);
    image_->setObjectName("Image1");
    image_->setGeometry(0, 0, 32, 32);
    image_->installEventFilter(this);
    set_picture(picture);
    // The size comes from the label's fixed geometry, not from the pixmap, so a later set_picture
    // does not resize the window.
    setFixedSize(image_->size());
    setAcceptDrops(true);
}

void SubIcon::set_picture(const QPixmap& picture) { image_->setPixmap(picture); }

void SubIcon::apply_stacking(int window_stacking) {
    const Qt::WindowFlags flags = stacking_flags(windowFlags(), window_stacking);
    // Skips the hide and show when nothing would change, which avoids a flicker.
    if (flags == windowFlags()) return;
    // Must be read before setWindowFlags, after which the window is hidden in every case.
    const bool visible = isVisible();
    setWindowFlags(flags);  // hides the window
    if (visible) show();
}

void SubIcon::set_top(int v) { move(pos().x(), v); }
void SubIcon::set_left(int v) { move(v, pos().y()); }
int SubIcon::top() const { return pos().y(); }
int SubIcon::left() const { return pos().x(); }

bool SubIcon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == image_ && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton) {
            // The window system carries out the move. There is no handle until the native window
            // exists, hence the test.
            if (QWindow* window = windowHandle()) window->startSystemMove();
        }
        // Presses of the other buttons are swallowed as well, though they start nothing.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Qt delivers no move or drop events to a widget that has not accepted the enter event; drags
// without URLs are turned away here.
void SubIcon::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void SubIcon::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void SubIcon::dropEvent(QDropEvent* event) {
    // Dropped files are taken and left alone.
    ++drops_;
    event->acceptProposedAction();
}

}  // namespace tav
