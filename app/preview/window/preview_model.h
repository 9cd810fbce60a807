// The rows of a preview as a read-only table: number, file, then one column per argument.
#pragma once

#include <QAbstractTableModel>
#include <QModelIndexList>

#include "app/preview/preview.h"

namespace tav {

class PreviewModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kNumberColumn = 0;
    static constexpr int kFileColumn = 1;
    static constexpr int kFirstArgumentColumn = 2;
    // The real text of a cell (the display marks blanks and empty arguments).
    static constexpr int kTextRole = Qt::UserRole + 1;

    explicit PreviewModel(Preview preview, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    const Preview& preview() const { return preview_; }
    // Columns a marked row's note spans (from kFirstArgumentColumn to the end).
    int note_span() const { return columnCount() - kFirstArgumentColumn; }
    // The cells as tab-separated lines, one per row, in table order, with their real texts.
    QString text_of(const QModelIndexList& cells) const;

    // An argument as the table shows it: blanks at either end as "␣", an empty one as "（空）".
    static QString shown_argument(const QString& argument);

private:
    QString cell_text(int row, int column) const;

    Preview preview_;
    int argument_columns_ = 0;
    std::vector<int> numbers_;  // file number of each row (0 for an empty entry)
};

}  // namespace tav
