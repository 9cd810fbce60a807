/*
 * Builds fonts on top of the application font, measures that font and the primary screen, and
 * centres windows. prefer_japanese_face replaces the application font, which named_font and
 * read_qt_screen_metrics read afresh at each call, so it has to run before them for its face to
 * count in their results.
 */
#include "app/ui/fonts.h"

#include <QRect>
#include <QWidget>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include "app/core/paths.h"

namespace tav {

QFont named_font(std::string_view name, int pixel_height) {
    QFont font = QGuiApplication::font();
    const QString face = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (face == QString::fromUtf8("標準明朝")) {
        font.setFamilies({face, "IPAMincho", QString::fromUtf8("IPA明朝"), "serif"});
        // The hint guides Qt's choice of a substitute when none of the listed families is
        // installed.
        font.setStyleHint(QFont::Serif);
    } else if (face == QString::fromUtf8("ＭＳ ゴシック")) {
        font.setFamilies({face, "IPAGothic", QString::fromUtf8("IPAゴシック"), "monospace"});
        font.setStyleHint(QFont::Monospace);
    } else if (face != "System") {
        font.setFamilies({face});
    }
    // A height of zero or below leaves the inherited size alone.
    if (pixel_height > 0) font.setPixelSize(pixel_height);
    return font;
}

QString preferred_japanese_face(const QStringList& installed) {
    for (const char* face : {"Noto Sans CJK JP", "IPAPGothic", "IPAGothic"})
        if (installed.contains(QLatin1String(face), Qt::CaseInsensitive)) return face;
    return {};
}

void prefer_japanese_face() {
    const QString face = preferred_japanese_face(QFontDatabase::families());
    if (face.isEmpty()) return;
    QFont font = QGuiApplication::font();
    QStringList families = font.families();
    if (families.isEmpty()) families << font.family();
    // Already in front, so a repeated call changes nothing.
    if (families.first() == face) return;
    // Removed before it is prepended, so that the face is not listed twice.
    families.removeAll(face);
    families.prepend(face);
    font.setFamilies(families);
    QGuiApplication::setFont(font);
}

void read_qt_screen_metrics(ScreenMetrics& metrics) {
    metrics.windows_95_or_later = 1;
    metrics.current_font_ascent =
        static_cast<uint16_t>(QFontMetrics(QGuiApplication::font()).ascent());
    // Without a screen, or with a density that rounds to 0, current_ppi keeps the caller's value.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const int ppi = qRound(screen->logicalDotsPerInch());
        if (ppi > 0) metrics.current_ppi = static_cast<uint16_t>(ppi);
    }
}

void centre_on_screen(QWidget& window) {
    QScreen* screen = window.screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // The size must be settled before the frame is centred: 400 by 200 in a free area of 1920 by
    // 1040 at the origin lands at (760, 420).
    window.adjustSize();
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

}  // namespace tav
