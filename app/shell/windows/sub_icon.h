// The sub icon: a bare 32 by 32 picture on the desktop that shows the animation and can be
// dragged with the left mouse button.
#pragma once

#include <QWidget>
#include <cstdint>

#include "app/core/settings.h"

class QLabel;

namespace tav {

// Window flags for a stacking value: 0 neither hint, 1 on top, 2 at the bottom; any other
// value leaves flags unchanged.
Qt::WindowFlags stacking_flags(Qt::WindowFlags flags, int window_stacking);

class SubIcon : public QWidget, public WindowGeometry {
    Q_OBJECT
public:
    explicit SubIcon(const QPixmap& picture, QWidget* parent = nullptr);

    void set_picture(const QPixmap& picture);
    QLabel* picture() const { return image_; }
    // The stacking of window_stacking for this window.
    void apply_stacking(int window_stacking);
    // Drops seen (each is accepted and changes nothing).
    int drops() const { return drops_; }

    // WindowGeometry: the position; the size stays that of the picture.
    void set_top(int v) override;
    void set_left(int v) override;
    void set_width(int) override {}
    void set_height(int) override {}
    int top() const override;
    int left() const override;
    int width() const override { return QWidget::width(); }
    int height() const override { return QWidget::height(); }
    void scale(int, int) override {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QLabel* image_ = nullptr;
    int drops_ = 0;
};

}  // namespace tav
