// The options dialog: the seventeen flags of AppSettings on three pages and the buffer size.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

#include "app/core/settings.h"

class QCheckBox;
class QLineEdit;
class QStackedWidget;
class QTabBar;

namespace tav {

class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog's results.
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;

    // One check box per flag, in the order in which OK stores them.
    struct Flag {
        const char* name;
        const char* caption;
        int page;  // 0 "実行", 1 "実行関連", 2 "システム"
        int x, y;
        bool shown;
        uint8_t AppSettings::*field;
    };
    static const std::array<Flag, 18> kFlags;

    explicit OptionsDialog(QWidget* parent = nullptr);

    QCheckBox* check_box(const char* flag_name) const;
    QLineEdit* buffer_size_edit() const { return buffer_size_edit_; }
    QTabBar* tab_set() const { return tab_set_; }
    QStackedWidget* notebook() const { return notebook_; }

    void ok_clicked();
    void cancel_clicked();
    void help_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;  // Escape and the window's close: Cancel

private:
    void on_show();

    std::array<QCheckBox*, 18> boxes_{};
    QLineEdit* buffer_size_edit_ = nullptr;
    QTabBar* tab_set_ = nullptr;
    QStackedWidget* notebook_ = nullptr;
};

}  // namespace tav
