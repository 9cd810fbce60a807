// Draws the program's two icons: blue shading from dark at the top left to light at the
// bottom right, "TAV" in white at the bottom, and on the first one a scatter of yellow stars.
// Usage: make_icons <output folder>; writes tav0.png, tav1.png (32x32) and tav.png (128x128).
//        make_icons --hicolor <theme folder> <icon name> <size>...; writes the icon with the
//        stars as <theme folder>/<size>x<size>/apps/<icon name>.png for each size.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPointF>
#include <QStringList>
#include <cstdio>

namespace {

QImage draw_icon(int size, bool stars) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, size > 32);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    QLinearGradient shade(0, 0, size, size);
    shade.setColorAt(0.0, QColor(0, 0, 0x60));
    shade.setColorAt(0.5, QColor(0, 0x40, 0xC0));
    shade.setColorAt(1.0, QColor(0x90, 0xD0, 0xFF));
    p.fillRect(0, 0, size, size, shade);

    if (stars) {
        // Positions in 32ths of the icon, all above the letters.
        static const QPointF kStars[] = {{4, 3},   {11, 6},  {19, 2},  {27, 5}, {7, 12},
                                         {15, 11}, {24, 13}, {29, 10}, {2, 8}};
        const double unit = size / 32.0;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xFF, 0x00));
        for (const QPointF& s : kStars) {
            const double x = s.x() * unit, y = s.y() * unit;
            // A small four-pointed star: a cross of two thin bars.
            p.drawRect(QRectF(x - unit, y, 3 * unit, unit));
            p.drawRect(QRectF(x, y - unit, unit, 3 * unit));
        }
    }

    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(size * 13 / 32);
    font.setStyleStrategy(size > 32 ? QFont::PreferAntialias : QFont::NoAntialias);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, size * 17 / 32, size, size * 15 / 32), Qt::AlignHCenter | Qt::AlignBottom,
               "TAV");
    p.end();
    return image;
}

}  // namespace

// The desktop's icon theme: one picture for each size, in the theme's folder layout.
int write_theme_icons(const QDir& theme, const QString& name, const QStringList& sizes) {
    for (const QString& text : sizes) {
        bool number = false;
        const int size = text.toInt(&number);
        if (!number || size < 16 || size > 1024) {
            std::fprintf(stderr, "make_icons: not an icon size: %s\n", qPrintable(text));
            return 2;
        }
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = theme.filePath(folder + "/" + name + ".png");
        if (!theme.mkpath(folder) || !draw_icon(size, true).save(file)) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 5 && args[1] == "--hicolor")
        return write_theme_icons(QDir(args[2]), args[3], args.mid(4));
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: make_icons <output folder>\n"
                     "       make_icons --hicolor <theme folder> <icon name> <size>...\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = draw_icon(32, true).save(out.filePath("tav0.png")) &&
              draw_icon(32, false).save(out.filePath("tav1.png")) &&
              draw_icon(128, true).save(out.filePath("tav.png"));
    if (!ok) std::fprintf(stderr, "make_icons: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
