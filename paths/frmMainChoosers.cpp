// frmMain's chooser buttons: input, append file and output folder.
#include "app/frmMain.h"

void frmMain::cmdBrowseFile_Click() {}
void frmMain::cmdAppendFile_Click() {}
void frmMain::txtAppendFile_LostFocus() {}
void frmMain::cmdBrowseFolder_Click() {}
