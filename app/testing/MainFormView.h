/*
 * Derives a class from frmMain whose using-declarations make inherited members public, so that
 * tests can set widgets, raise handlers and read module state directly. It adds no state and
 * overrides nothing, so what a test drives is frmMain's own behaviour. A test constructs this
 * class in place of frmMain and calls Form_Load before working with the controls.
 */
#pragma once
// frmMain as its tests see it: the controls, the module state, and the members
// the tests call or raise directly, none of which the program's other code sees.
#include "app/frmMain.h"

namespace app::testing {

// A using-declaration compiles only for members a derived class may reach, so whatever is listed
// here has to stay at least protected in frmMain, and renaming one there means renaming it here.
// The constructors are inherited as they are. runWindow() returns the window itself under its base
// type, so the reference is good only as long as the window lives.
class MainFormView final : public frmMain {
public:
    using frmMain::frmMain;

    // What a run reads of the window, for runs a test starts itself.
    library::RunWindow& runWindow() { return *this; }

    using frmMain::BuildCommandLine;
    using frmMain::cmdExcute_Click;
    using frmMain::cmdIshView_Click;
    using frmMain::Form_OLEDragDrop;
    using frmMain::Form_Resize;
    using frmMain::mnuToolSelection_Click;
    using frmMain::ProcessPassedFiles;
    using frmMain::txtDecodeFile_DblClick;
    using frmMain::txtDecodeFile_KeyDown;
    using frmMain::txtInputFile_LostFocus;
    using frmMain::windowHandle32;

    using frmMain::chkAppendFile;
    using frmMain::chkClipboard;
    using frmMain::chkDecodeFile;
    using frmMain::chkEscape;
    using frmMain::cmdAppendFile;
    using frmMain::cmdBrowseFile;
    using frmMain::cmdBrowseFolder;
    using frmMain::cmdCmdLine;
    using frmMain::cmdExcute;
    using frmMain::cmdExit;
    using frmMain::cmdIshView;
    using frmMain::fraDecodeFile;
    using frmMain::fraMode;
    using frmMain::fraOS;
    using frmMain::fraSameFile;
    using frmMain::fraSyori;
    using frmMain::lblInputFile;
    using frmMain::lblOption;
    using frmMain::lblOutputFolder;
    using frmMain::lblTitleLine;
    using frmMain::linMenu;
    using frmMain::lstDecodeFile;
    using frmMain::mnuFile;
    using frmMain::mnuFileSelection;
    using frmMain::mnuHelp;
    using frmMain::mnuHelpSelection;
    using frmMain::mnuTool;
    using frmMain::mnuToolSelection;
    using frmMain::optMode;
    using frmMain::optOS;
    using frmMain::optSameFile;
    using frmMain::optSyori;
    using frmMain::txtAppendFile;
    using frmMain::txtDecodeFile;
    using frmMain::txtInputFile;
    using frmMain::txtOutputFolder;
    using frmMain::txtTitleLine;

    using frmMain::clipboardRestore;
    using frmMain::mBaseHeight;
    using frmMain::mBaseWidth;
    using frmMain::mClipboardLabel;
    using frmMain::mCodeSwitch;
    using frmMain::mModeInput;
    using frmMain::mOsSwitch;
    using frmMain::mSameFileSwitch;
    using frmMain::mTargetHeight;
    using frmMain::mTargetWidth;
    using frmMain::mTempFile;
    using frmMain::selectionList;
};

}  // namespace app::testing
