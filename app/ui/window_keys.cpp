/*
 * Equips a window from outside: flags for its frame, shortcuts for its pages and help, and
 * accessible names for its fields. The shortcuts are all made by add_key, and the page keys end in
 * turn, which picks the tab. Names go to the child widgets that exist at the call, so
 * name_fields_by_tool_tip belongs after the window is built.
 */
#include "app/ui/window_keys.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QShortcut>
#include <QTabBar>
#include <QWidget>

namespace tav {

// CustomizeWindowHint switches off the default title-bar hints, so just the ones listed here are
// asked for.
Qt::WindowFlags dialog_window_flags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint;
}

namespace {

void turn(QTabBar& tabs, int step) {
    const int count = tabs.count();
    if (count == 0) return;
    int index = tabs.currentIndex();
    // Disabled tabs are passed over; a bar whose tabs are all disabled stays where it is.
    for (int tried = 0; tried < count; ++tried) {
        // Adding count keeps the sum from going negative: with 3 tabs, a step of -1 from 0 gives
        // (0 - 1 + 3) % 3 = 2.
        index = (index + step + count) % count;
        if (tabs.isTabEnabled(index)) {
            tabs.setCurrentIndex(index);
            return;
        }
    }
}

void add_key(QWidget& window, const QKeySequence& key, std::function<void()> action) {
    // The window owns the shortcut, which is deleted with it.
    auto* shortcut = new QShortcut(key, &window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &window, std::move(action));
}

}  // namespace

void add_page_keys(QWidget& window, QTabBar& tabs) {
    // The shortcuts keep a bare pointer, so the tab bar must live as long as they can fire.
    QTabBar* bar = &tabs;
    for (const QKeySequence& next :
         {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
        add_key(window, next, [bar] { turn(*bar, 1); });
    // Shift+Tab arrives as Backtab, with or without the Shift modifier.
    for (const QKeySequence& previous :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
          QKeySequence(Qt::CTRL | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        add_key(window, previous, [bar] { turn(*bar, -1); });
}

void add_help_key(QWidget& window, std::function<void()> show_help) {
    add_key(window, QKeySequence(QKeySequence::HelpContents), std::move(show_help));
}

void name_fields_by_tool_tip(QWidget& window) {
    QList<QWidget*> fields;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        // A spin box's own line edit is named through the spin box.
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) != nullptr) continue;
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
            qobject_cast<QComboBox*>(w))
            fields << w;
    }
    QHash<QWidget*, QString> label_of;
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->buddy() != nullptr) label_of.insert(label->buddy(), label->text());
    for (QWidget* field : fields) {
        if (!field->accessibleName().isEmpty()) continue;
        QString name = label_of.value(field, field->toolTip());
        // The bracketed form goes first: "Size(&S)" becomes "Size", while dropping "&" first would
        // leave "Size(S)".
        name.remove(QRegularExpression(QStringLiteral("\\(&.\\)"))).remove('&');
        if (!name.isEmpty()) field->setAccessibleName(name);
    }
}

}  // namespace tav
