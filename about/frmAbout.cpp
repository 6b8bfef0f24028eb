#include "about/frmAbout.h"

void ShowAboutBox(QWidget*) {}
void ShowHelpNotice() {}
