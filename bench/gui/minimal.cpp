// The yardstick: a minimal Qt Widgets program that shows one window. With the argument "ja"
// its one menu has a Japanese caption, so its first paint shapes and draws Japanese text as
// TAV's does (the faces of its scripts loaded, their fallbacks looked up).
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("minimal window");
    const bool japanese = argc > 1 && std::strcmp(argv[1], "ja") == 0;
    window.menuBar()->addMenu(japanese ? QString::fromUtf8("ファイル(&F)") : QString("File"));
    window.resize(463, 51);
    window.show();
    return QApplication::exec();
}
