// The named fonts of the windows, and the screen metrics as Qt measures them.
#pragma once

#include <QFont>
#include <QStringList>

class QWidget;
#include <string_view>

namespace tav {

struct ScreenMetrics;

// "System" is the application font; "標準明朝" and "ＭＳ ゴシック" fall back to IPA Mincho or
// IPA Gothic and then to the generic family. Any other name is used as it stands.
// pixel_height 0 keeps the font's own size. name is UTF-8.
QFont named_font(std::string_view name, int pixel_height = 0);

// The face that Japanese text of the windows prefers among installed (font families): a
// proportional one (Noto Sans CJK JP, else IPAPGothic), else the fixed-width IPAGothic;
// empty when none of them is installed.
QString preferred_japanese_face(const QStringList& installed);
// Under a Japanese user interface, puts that face in front of the application font's family
// (its size stays the desktop's), since fontconfig would give a fixed-width face otherwise.
void prefer_japanese_face();

// The screen's measures from the application font and the primary screen (needs a
// QGuiApplication).
void read_qt_screen_metrics(ScreenMetrics& metrics);

// Places a window about to be shown in the middle of its screen (dialogs and message boxes
// open there, not over their parent).
void centre_on_screen(QWidget& window);

}  // namespace tav
