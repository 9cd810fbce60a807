// The version box: closes through its OK button and by nothing else.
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

    bool may_close() const { return may_close_; }
    // Beeps sounded so far: one when shown, one for each refused close.
    int beeps() const { return beeps_; }
    QFrame* panel() const { return panel_; }
    QColor panel_colour() const;
    void set_panel_colour(const QColor& colour);

    void ok_clicked();
    void reject() override;  // the Escape key is a close request too

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool close_allowed();
    void beep();

    QFrame* panel_ = nullptr;
    bool may_close_ = false;
    int beeps_ = 0;
};

}  // namespace tav
