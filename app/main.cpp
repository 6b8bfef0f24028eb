#include <QApplication>

#include "app/AppLook.h"
#include "app/frmMain.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setFont(UiFont());
    QApplication::setWindowIcon(AppIcon());
    frmMain form;
    if (!form.Form_Load()) return 0;  // another instance, or the passed files are done
    form.show();
    return app.exec();
}
