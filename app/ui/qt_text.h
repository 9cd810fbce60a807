// The program's texts in Qt's terms: hints split into their two parts and file-type
// filters as Qt's name filters.
#pragma once

#include <QString>
#include <QStringList>
#include <string_view>

namespace tav {

// A hint "short|long": the tool tip is the part before "|", the status tip the part after
// it; a hint without "|" is both.
struct HintParts {
    QString tool_tip;
    QString status_tip;
};
HintParts split_hint(const QString& hint);

// A filter "name|pattern|name|pattern" (code page 932; patterns divided by ";") as Qt's
// name filters "name (pattern pattern)"; "*.*" means every file, as on DOS. A name without
// its pattern is dropped.
QStringList qt_name_filters(std::string_view filter);

}  // namespace tav
