#include <QApplication>

#include "ui/AppLook.h"
#include "app/frmMain.h"
#include "platform/TerminationSignals.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setFont(ui::UiFont());
    QApplication::setWindowIcon(ui::AppIcon());
    frmMain form;
    if (!form.Form_Load()) return 0;  // another instance, or the passed files are done
    // Ended by the system: unload as on the user's quit, temporary file included.
    platform::onTerminationSignal([&form] { form.close(); });
    form.show();
    return app.exec();
}
