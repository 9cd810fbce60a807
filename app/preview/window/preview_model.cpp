/*
 * Presents a finished Preview as a Qt table, one line per row, with a number, the file and then
 * one column per argument. The constructor takes the preview over and works out the numbers and
 * the column count once. cell_text gives the plain text of a cell; data adds visible blanks,
 * colours and tooltips to it, and text_of joins it for selected cells. Rows that are not ordinary
 * files carry a note in the first argument column instead of arguments.
 */
#include "app/preview/window/preview_model.h"

#include <algorithm>
#include <map>

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>

#include "app/core/output.h"
#include "app/ui/colours.h"
#include "platform/platform.h"

namespace tav {

namespace {

QString text_of_cp932(const std::string& text) {
    return QString::fromStdString(platform::utf8(text));
}

}  // namespace

// numbers_ runs parallel to the rows. Only files get a number, failed ones included, and 0 stands
// for none: a file, an empty entry and a failed file give 1, 0, 2. The widest row sets the number
// of argument columns.
PreviewModel::PreviewModel(Preview preview, QObject* parent)
    : QAbstractTableModel(parent), preview_(std::move(preview)) {
    int number = 0;
    for (const PreviewRow& row : preview_.rows) {
        argument_columns_ = std::max(argument_columns_, static_cast<int>(row.arguments.size()));
        const bool starts =
            row.kind == PreviewRow::Kind::File || row.kind == PreviewRow::Kind::FailedFile;
        numbers_.push_back(starts ? ++number : 0);
    }
    // Room for the note of a marked row even when no file has arguments.
    argument_columns_ = std::max(argument_columns_, 1);
}

// A table has no children, so a valid parent has to give 0 here and in columnCount.
int PreviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(preview_.rows.size());
}

int PreviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kFirstArgumentColumn + argument_columns_;
}

// Makes visible what would be lost in a cell: an empty argument gets a word, and blanks at either
// end become the open box sign. Blanks inside stay, so " a b " is shown as ␣a b␣.
QString PreviewModel::shown_argument(const QString& argument) {
    if (argument.isEmpty()) return QCoreApplication::translate("Preview", "（空）");
    QString shown = argument;
    qsizetype first = 0;
    while (first < shown.size() && (shown[first] == ' ' || shown[first] == '\t')) ++first;
    // Stops at first, so in an argument of blanks alone the two ends do not cross and each blank
    // is marked.
    qsizetype last = shown.size();
    while (last > first && (shown[last - 1] == ' ' || shown[last - 1] == '\t')) --last;
    // Tabs at the ends count as margin, so a blank beside one is marked, but they are not replaced
    // themselves.
    for (qsizetype i = 0; i < shown.size(); ++i)
        if ((i < first || i >= last) && shown[i] == ' ') shown[i] = QChar(0x2423);
    return shown;
}

// Does not check row, so callers must have done so. The text carries no marks for blanks.
QString PreviewModel::cell_text(int row, int column) const {
    const PreviewRow& r = preview_.rows[static_cast<std::size_t>(row)];
    if (column == kNumberColumn)
        return numbers_[row] > 0 ? QString::number(numbers_[row]) : QString();
    if (column == kFileColumn) {
        // A name without a code page 932 form is shown as the host has it, escaped.
        if (r.kind == PreviewRow::Kind::Unnameable)
            return QString::fromStdString(shown_escaped(r.host_file));
        // An empty entry has no file, so the entry itself stands in this column.
        return text_of_cp932(r.kind == PreviewRow::Kind::EmptyEntry ? r.entry : r.file);
    }
    const int argument = column - kFirstArgumentColumn;
    switch (r.kind) {
        case PreviewRow::Kind::EmptyEntry:
            return argument == 0
                       ? QCoreApplication::translate("Preview", "該当するファイルがありません")
                       : QString();
        case PreviewRow::Kind::FailedFile:
            return argument == 0 ? failure_reason(r.failure) : QString();
        case PreviewRow::Kind::Unnameable:
            return argument == 0 ? unnameable_reason(r.reason) : QString();
        case PreviewRow::Kind::File:
            break;
    }
    // The column count follows the widest row, so shorter ones have cells without an argument.
    if (argument < static_cast<int>(r.arguments.size()))
        return text_of_cp932(r.arguments[static_cast<std::size_t>(argument)]);
    return {};
}

QVariant PreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const PreviewRow& r = preview_.rows[static_cast<std::size_t>(index.row())];
    const int argument = index.column() - kFirstArgumentColumn;
    // Separates true arguments from notes, numbers and file names, so that only arguments get the
    // marks for blanks and the grey of an empty one.
    const bool real_argument = r.kind == PreviewRow::Kind::File && argument >= 0 &&
                               argument < static_cast<int>(r.arguments.size());
    switch (role) {
        case kTextRole:
            return cell_text(index.row(), index.column());
        case Qt::DisplayRole: {
            const QString text = cell_text(index.row(), index.column());
            return real_argument ? shown_argument(text) : text;
        }
        // The same for all cells of a row: the whole command line for a file, the note for the
        // other kinds.
        case Qt::ToolTipRole:
            if (r.kind == PreviewRow::Kind::File) return text_of_cp932(r.command_line);
            return cell_text(index.row(), kFirstArgumentColumn);
        case Qt::BackgroundRole:
            // From the scheme in use, so a dark scheme keeps the row's text readable.
            if (r.kind == PreviewRow::Kind::EmptyEntry)
                return QBrush(mark_background(QGuiApplication::palette(), Mark::Notice));
            if (r.kind == PreviewRow::Kind::FailedFile)
                return QBrush(mark_background(QGuiApplication::palette(), Mark::Failure));
            return {};
        case Qt::ForegroundRole:
            // Left out: grey, as nothing that the run starts.
            if (r.kind == PreviewRow::Kind::Unnameable)
                return QBrush(faint_text(QGuiApplication::palette()));
            // The grey tells the word shown for an empty argument from an argument that really
            // consists of that word.
            if (real_argument && r.arguments[static_cast<std::size_t>(argument)].empty())
                return QBrush(faint_text(QGuiApplication::palette()));
            return {};
        default:
            return {};
    }
}

QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == kNumberColumn) return QCoreApplication::translate("Preview", "番号");
    if (section == kFileColumn) return QCoreApplication::translate("Preview", "ファイル");
    return QCoreApplication::translate("Preview", "引数 %1")
        .arg(section - kFirstArgumentColumn + 1);
}

// The maps put cells in table order, whatever the order of the selection, and fold duplicates.
// Unselected columns leave no gap: cells from columns 0 and 3 are joined by one tab.
QString PreviewModel::text_of(const QModelIndexList& cells) const {
    std::map<int, std::map<int, QString>> rows;
    for (const QModelIndex& cell : cells) {
        if (!cell.isValid() || cell.row() >= rowCount()) continue;
        // Cells past a row's last argument (or past a marked row's note) hold nothing.
        const PreviewRow& r = preview_.rows[static_cast<std::size_t>(cell.row())];
        const int used =
            r.kind == PreviewRow::Kind::File ? static_cast<int>(r.arguments.size()) : 1;
        // The number and file columns lie before this bound and are kept. A file without arguments
        // has a bound of 0 argument cells, so none of its blank cells add tabs.
        if (cell.column() >= kFirstArgumentColumn + used) continue;
        // Takes the plain text, so real blanks are given and not the signs shown for them. An
        // empty argument stays as an empty field.
        rows[cell.row()][cell.column()] = cell_text(cell.row(), cell.column());
    }
    QString text;
    for (const auto& [row, columns] : rows) {
        QStringList line;
        for (const auto& [column, value] : columns) line << value;
        text += line.join('\t') + '\n';
    }
    return text;
}

}  // namespace tav
