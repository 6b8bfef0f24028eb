// frmMain's restore-side members: clipboard restore, archive list and selection, batch.
#include "app/frmMain.h"

void frmMain::ApplyClipboardRestore() {}
void frmMain::UpdateDecodeFilePanel() {}
void frmMain::EditDecodeFile() {}
void frmMain::txtInputFile_LostFocus() {}
void frmMain::lstDecodeFile_Click() {}
void frmMain::cmdIshView_Click() {}
void frmMain::txtDecodeFile_KeyDown(int, Qt::KeyboardModifiers) {}
void frmMain::txtDecodeFile_DblClick() {}
void frmMain::ProcessPassedFiles(int, const QString&) {}
void frmMain::Form_OLEDragDrop(const QStringList&) {}
