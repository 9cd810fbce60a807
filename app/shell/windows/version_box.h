// The version box: Escape and the window's close button close it as its OK button does.
#pragma once

#include <QDialog>
#include <cstdint>

#include "app/shell/command_line_options.h"  // version_line, shared with --version

class QFrame;
class QLabel;
class QPushButton;

namespace tav {

// A colour of the settings (red in the low byte) and back.
QColor qcolor_from_colour(uint32_t colour);
uint32_t colour_from_qcolor(const QColor& colour);

class VersionBox : public QDialog {
    Q_OBJECT
public:
    explicit VersionBox(QWidget* parent = nullptr);

    // Information beeps sounded so far: one each time it is shown.
    int beeps() const { return beeps_; }
    QFrame* panel() const { return panel_; }
    QColor panel_colour() const;
    void set_panel_colour(const QColor& colour);

    void ok_clicked();
    // Escape, and the close button through QDialog's close, end the box with OK.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QFrame* panel_ = nullptr;
    int beeps_ = 0;
};

}  // namespace tav
