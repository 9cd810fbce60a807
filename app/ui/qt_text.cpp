/*
 * Reshapes strings divided by "|" into what Qt's widgets and file dialogs take; the two functions
 * are independent and keep no state.
 */
#include "app/ui/qt_text.h"

#include "platform/platform.h"

namespace tav {

HintParts split_hint(const QString& hint) {
    // Only the first bar divides: "a|b|c" gives "a" and "b|c".
    const qsizetype bar = hint.indexOf('|');
    if (bar < 0) return {hint, hint};
    return {hint.left(bar), hint.mid(bar + 1)};
}

QStringList qt_name_filters(std::string_view filter) {
    const QStringList parts = QString::fromStdString(platform::utf8(filter)).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
        for (QString& p : patterns)
            if (p == "*.*") p = "*";
        filters << parts[i] + " (" + patterns.join(' ') + ")";
    }
    return filters;
}

}  // namespace tav
