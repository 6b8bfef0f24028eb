// The peer of the start-up measurement: the least a Qt Widgets program does
// to show a main window.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tsumugi"));
    window.setCentralWidget(new QLabel(QStringLiteral("Tsumugi"), &window));
    window.show();
    return app.exec();
}
