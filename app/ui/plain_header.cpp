/*
 * Measures a header section by filling a style option from the model's data and asking the style
 * for its size, in the font the model names or else the header's own.
 */
#include "app/ui/plain_header.h"

#include <QIcon>
#include <QStyle>
#include <QStyleOptionHeader>

namespace tav {

PlainHeaderView::PlainHeaderView(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent) {
    setHighlightSections(false);
}

QSize PlainHeaderView::sectionSizeFromContents(int section) const {
    // If highlighting is switched on again, sections may be drawn bold, so Qt's own measurement
    // applies.
    if (highlightSections() || model() == nullptr)
        return QHeaderView::sectionSizeFromContents(section);
    ensurePolished();
    const QVariant hint = model()->headerData(section, orientation(), Qt::SizeHintRole);
    // A size given by the model wins over any measuring.
    if (hint.isValid()) return hint.toSize();
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = section;
    const QVariant font = model()->headerData(section, orientation(), Qt::FontRole);
    option.fontMetrics =
        QFontMetrics(font.canConvert<QFont>() ? font.value<QFont>() : this->font());
    option.text = model()->headerData(section, orientation(), Qt::DisplayRole).toString();
    const QVariant decoration = model()->headerData(section, orientation(), Qt::DecorationRole);
    option.icon = decoration.value<QIcon>();
    if (option.icon.isNull()) option.icon = QIcon(decoration.value<QPixmap>());
    // Reserves room for the arrow in each measured section, so sorting by another column does not
    // cut its title.
    if (isSortIndicatorShown()) option.sortIndicator = QStyleOptionHeader::SortDown;
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
}

}  // namespace tav
