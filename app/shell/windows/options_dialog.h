// The options dialog: the seventeen flags of AppSettings on three pages, the buffer size and
// the language of the screen, placed by layouts in the dialog's fixed size.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

#include "app/core/settings.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QStackedWidget;
class QTabBar;

namespace tav {

struct AppContext;

class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog's results.
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;

    // Shows the context's settings and, with "ＯＫ", changes them in place: the one copy that
    // every reader of the context sees.
    explicit OptionsDialog(AppContext& context, QWidget* parent = nullptr);

    QCheckBox* check_box(const char* flag_name) const;
    QLineEdit* buffer_size_edit() const { return buffer_size_edit_; }
    // Items in the order of the setting's values: as the desktop, Japanese, English.
    QComboBox* language_box() const { return language_box_; }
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
    // The group of pages with their check boxes and the tabs below them.
    QWidget* build_pages();
    // "バッファサイズ [buf] Ｋバイト" on the "システム" page.
    QHBoxLayout* build_buffer_row(QWidget* page);
    // "言語 [as the desktop / 日本語 / English]" on the "システム" page.
    QHBoxLayout* build_language_row(QWidget* page);

    AppContext& context_;
    // One check box per flag of kSettingsFlags, in its order.
    std::array<QCheckBox*, kSettingsFlagCount> boxes_{};
    QLineEdit* buffer_size_edit_ = nullptr;
    QComboBox* language_box_ = nullptr;
    QTabBar* tab_set_ = nullptr;
    QStackedWidget* notebook_ = nullptr;
};

}  // namespace tav
