// Test helper: holds a text on the clipboard of the X display in $DISPLAY, as
// the program it was copied from does, until it is ended. The text comes as
// UTF-8 from the file named; "ready" on standard output says it is there.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (argc != 2) return 2;
    QFile f(QString::fromLocal8Bit(argv[1]));
    if (!f.open(QIODevice::ReadOnly)) return 1;
    QGuiApplication::clipboard()->setText(QString::fromUtf8(f.readAll()));
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
