// The named fonts of the windows, and the screen metrics as Qt measures them.
#pragma once

#include <QFont>

class QWidget;
#include <string_view>

namespace tav {

// "System" is the application font; "標準明朝" and "ＭＳ ゴシック" fall back to IPA Mincho or
// IPA Gothic and then to the generic family. Any other name is used as it stands.
// pixel_height 0 keeps the font's own size. name is UTF-8.
QFont named_font(std::string_view name, int pixel_height = 0);

// screen_metrics() from the application font and the primary screen (needs a
// QGuiApplication).
void read_qt_screen_metrics();

// Places a window about to be shown in the middle of its screen (dialogs and message boxes
// open there, not over their parent).
void centre_on_screen(QWidget& window);

}  // namespace tav
