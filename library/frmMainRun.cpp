// frmMain's library-run members: command builder, gate and run, execute.
#include "app/frmMain.h"

QString frmMain::BuildCommandLine(QString& folder) { folder.clear(); return {}; }
QString frmMain::GetCommandPath(const QString& path) { return path; }
bool frmMain::CheckIshLibrary() { return false; }
bool frmMain::RunIshCommand(const QString&, const QString&) { return false; }
short frmMain::GetIshFileList(const QString&, QString& list) { list.clear(); return 0; }
bool frmMain::MakeFolderPath(const QString&) { return false; }
void frmMain::cmdExcute_Click() {}
void frmMain::cmdCmdLine_Click() {}
