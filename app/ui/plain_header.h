// A table header measured in the font it is drawn in.
#pragma once

#include <QHeaderView>

namespace tav {

// Qt measures every header section in bold, the font of a highlighted section. A header
// that highlights none never draws bold, and measuring in bold would only load a bold face
// (another font file) before the window's first paint; this one measures in its own font
// while no section is highlighted.
class PlainHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit PlainHeaderView(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    QSize sectionSizeFromContents(int section) const override;
};

}  // namespace tav
