#include <QApplication>

#include "app/frmMain.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    frmMain form;
    if (!form.Form_Load()) return 0;
    form.show();
    return app.exec();
}
