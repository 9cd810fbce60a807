// How TAV's windows present themselves to the window manager and to the keyboard: dialogs
// are dialogs (a close button, no minimise or maximise), pages turn with the keys of tabbed
// dialogs, and F1 opens the help of the window that has the focus.
#pragma once

#include <QtCore/qnamespace.h>
#include <functional>

class QTabBar;
class QWidget;

namespace tav {

// Qt::Dialog with a title, a system menu and a close button; never minimise or maximise.
Qt::WindowFlags dialog_window_flags();

// Ctrl+Tab and Ctrl+PgDown turn to the next page of tabs, Ctrl+Shift+Tab and Ctrl+PgUp to the
// one before, in window (each wraps around).
void add_page_keys(QWidget& window, QTabBar& tabs);

// F1 anywhere in window calls show_help.
void add_help_key(QWidget& window, std::function<void()> show_help);

// Every text field, spin box and combo box of window that has no accessible name gets the
// caption of its label (without the access key), else its tool tip, as its name.
void name_fields_by_tool_tip(QWidget& window);

}  // namespace tav
