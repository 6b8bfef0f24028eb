#include <QApplication>

#include <cstdio>

#include "app/frmMain.h"
#include "platform/Display.h"
#include "platform/FontConfigLoad.h"
#include "platform/ProcessArguments.h"
#include "platform/ProgramFile.h"
#include "platform/QtTranslations.h"
#include "platform/TerminationSignals.h"
#include "ui/AppLook.h"

int main(int argc, char** argv) {
    // Without a display Qt would abort with advice to reinstall: say what is wrong.
    if (const QString problem = platform::displayProblem(); !problem.isEmpty()) {
        std::fprintf(stderr, "tsumugi: %s\n", problem.toLocal8Bit().constData());
        return 1;
    }
    // The menu bar is the window's own: no asking the session bus for a global one.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    // Read while Qt connects to the display; waited for before the first font.
    platform::FontConfigLoad fontConfig;
    QApplication app(argc, argv);
    // Decoded while the window is built.
    const ui::AppIconDecode iconDecode;
    QApplication::setStyle(ui::NewAppStyle());
    // What is left of argv once Qt took its own options: the bytes of every name.
    platform::keepRawArguments(argc, argv);
    // The desktop matches the windows to the menu entry (Wayland's app id).
    QGuiApplication::setDesktopFileName(platform::kDesktopId);
    platform::installQtTranslations();
    fontConfig.wait();
    QApplication::setFont(ui::UiFont());
    QApplication::setWindowIcon(ui::AppIcon());
    frmMain form;
    if (!form.Form_Load()) return 0;  // another instance, or the passed files are done
    // Ended by the system: unload as on the user's quit, temporary file included.
    platform::onTerminationSignal([&form] { form.close(); });
    form.show();
    return app.exec();
}
