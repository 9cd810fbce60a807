// The yardstick: a minimal Qt Widgets program that shows one window.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("minimal window");
    window.menuBar()->addMenu("File");
    window.resize(463, 51);
    window.show();
    return QApplication::exec();
}
