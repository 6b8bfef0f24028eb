#pragma once
// The main window: start-up object, option panel of the two jobs, hub of every
// other window. It wires the subsystems: the run engine (library/IshRun,
// ExecuteCommand), the restore side (restore/ClipboardRestore, SelectionList,
// BatchRunner) and the choosers' rules (paths/PanelChoosers); they read the
// panel through the interfaces it implements. Only main() uses it; its tests
// see the controls, the module state and the handlers through
// app::testing::MainFormView.
//
// The members are defined in app/ only:
//   frmMain.cpp          start-up, size, mode switching, panel events, menus, focus and drops, exit
//   frmMainBuild.cpp     the controls and menus, and their events
//   frmMainRun.cpp       command-line box and execute, and what a run reads of the window
//   frmMainRestore.cpp   clipboard restore, selection panel, list dialog, passed-file batch
//   frmMainChoosers.cpp  file and folder choosers of the panel
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include "library/ExecuteCommand.h"
#include "paths/PanelChoosers.h"
#include "restore/ClipboardRestore.h"
#include "restore/RestorePanel.h"
#include "restore/SelectionList.h"

class QAction;
class QDragMoveEvent;
class QKeyEvent;
class QMoveEvent;
class QShowEvent;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class LineControl;

namespace app::testing { class MainFormView; }

class frmMain : public QMainWindow, private library::ExecuteWindow, private restore::RestorePanel {
    Q_OBJECT

public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The Load event. Returns false when the program is to end at once without
    // showing the window (second instance, passed files).
    bool Form_Load();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Its tests reach the controls, the module state and the handlers through this.
    friend class app::testing::MainFormView;

    // ---- start-up, size, mode and exit (frmMain.cpp) ----------------------------
    // The Unload event: deletes the temporary file. The caller ends the program.
    void Form_Unload();
    // The resize rule: holds the window to mTargetWidth × mTargetHeight.
    void Form_Resize();
    // Keeps the outer sizes in twips true once the window system adds a frame.
    void accountFrame();
    void centre();  // on the screen, by the outer size mBaseWidth × mBaseHeight
    void SetSyoriMode(short mode);
    void SetAppendFileVisible();
    // Window handle handed to the library (32 bits).
    quint32 windowHandle32() const;

    // ---- events (frmMain.cpp) ---------------------------------------------------
    void optSyori_Click(int index);
    void chkAppendFile_Click();
    void chkClipboard_Click();
    void chkDecodeFile_Click();
    void txtInputFile_Change();
    void cmdExit_Click();
    void mnuFileSelection_Click(short index);
    void mnuToolSelection_Click(short index);
    void mnuHelpSelection_Click(short index);
    bool isMenuShortcut(const QKeyEvent* key) const;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A focus move by code while the window is not active (a message box or a
    // chooser has just closed, the window system has yet to give the activation
    // back) brings no focus events; its LostFocus and GotFocus run from here.
    void focusMovedWhileInactive(QObject* now);

    // ---- construction (frmMainBuild.cpp) ----------------------------------------
    void buildControls();
    // The controls of both modes, of create mode and of restore mode.
    void buildPanel(QWidget* client);
    void buildCreateOptions(QWidget* client);
    void buildRestoreOptions(QWidget* client);
    void buildMenus();
    void connectEvents();

    // ---- command line and execute (frmMainRun.cpp) ------------------------------
    // What the builder and the execute command read of the panel.
    library::PanelValues panelValues() const;
    QString BuildCommandLine(QString& folder);
    void cmdCmdLine_Click();
    void cmdExcute_Click();
    // The box is not empty; else the user has been told and it has the focus.
    bool inputGiven();
    // library::ExecuteWindow
    quint32 handle() const override;
    bool createMode() const override;
    void runSucceeded() override;
    void focusBox(Box box) override;

    // ---- restore side (frmMainRestore.cpp) --------------------------------------
    void ApplyClipboardRestore();
    void UpdateDecodeFilePanel();
    void ProcessPassedFiles(int count, const QString& text);
    // The drop of files on the window, in the order the drop carries them.
    void Form_OLEDragDrop(const QStringList& files);
    void txtInputFile_LostFocus();
    void lstDecodeFile_Click();
    void cmdIshView_Click();
    // keyCode as Qt::Key, shift as the Qt keyboard modifiers
    void txtDecodeFile_KeyDown(int keyCode, Qt::KeyboardModifiers shift);
    void txtDecodeFile_DblClick();
    void EditDecodeFile();
    // restore::RestorePanel
    bool restoreMode() const override;
    bool clipboardChecked() const override;
    QString inputText() const override;
    QString inputCaption() const override;
    QString clipboardLabel() const override;
    QString tempFile() const override;
    QString modeInput(int mode) const override;
    void setModeInput(int mode, const QString& text) override;
    void showInput(const QString& text, bool clipboard) override;
    void setInputText(const QString& text) override;
    void focusInput() override;
    void setBrowseFileEnabled(bool enabled) override;
    void uncheckClipboard() override;
    void closeDecodeFilePanel() override;

    // ---- choosers (frmMainChoosers.cpp) -----------------------------------------
    // What the choosers read of the panel.
    paths::ChooserPanel chooserPanel() const;
    void cmdBrowseFile_Click();
    void cmdAppendFile_Click();
    void txtAppendFile_LostFocus();
    void cmdBrowseFolder_Click();

    // ---- controls ---------------------------------------------------------------
    // objectName of each is its name, with the index for arrays ("optOS(3)").
    // Locked text box = read-only; its background colour is QPalette::Base.
    QGroupBox* fraSyori = nullptr;
    QRadioButton* optSyori[2] = {};
    QLabel* lblInputFile = nullptr;
    QLineEdit* txtInputFile = nullptr;
    QPushButton* cmdBrowseFile = nullptr;
    QLabel* lblOutputFolder = nullptr;
    QLineEdit* txtOutputFolder = nullptr;
    QPushButton* cmdBrowseFolder = nullptr;
    QPushButton* cmdCmdLine = nullptr;
    QPushButton* cmdExcute = nullptr;
    QPushButton* cmdExit = nullptr;
    QLabel* lblOption = nullptr;

    QCheckBox* chkEscape = nullptr;
    QCheckBox* chkAppendFile = nullptr;
    QPushButton* cmdAppendFile = nullptr;
    QLabel* lblTitleLine = nullptr;
    QLineEdit* txtTitleLine = nullptr;
    QLineEdit* txtAppendFile = nullptr;
    QGroupBox* fraOS = nullptr;
    QRadioButton* optOS[6] = {};
    QGroupBox* fraMode = nullptr;
    QRadioButton* optMode[4] = {};

    QCheckBox* chkClipboard = nullptr;
    QGroupBox* fraSameFile = nullptr;
    QRadioButton* optSameFile[3] = {};
    QCheckBox* chkDecodeFile = nullptr;
    QGroupBox* fraDecodeFile = nullptr;
    QLabel* lblDecodeFile = nullptr;
    QLineEdit* txtDecodeFile = nullptr;
    QListWidget* lstDecodeFile = nullptr;
    QPushButton* cmdIshView = nullptr;

    LineControl* linMenu[2] = {};

    QMenu* mnuFile = nullptr;
    QAction* mnuFileSelection[6] = {};
    QMenu* mnuTool = nullptr;
    QAction* mnuToolSelection[4] = {};
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpSelection[3] = {};

    // ---- module state -----------------------------------------------------------
    QString mOsSwitch[6];
    QString mCodeSwitch[4];
    QString mSameFileSwitch[3];
    QString mTempFile;
    QString mClipboardLabel;
    QString mModeInput[2];
    qint32 mBaseWidth = 0;
    qint32 mBaseHeight = 0;
    qint32 mTargetWidth = 0;
    qint32 mTargetHeight = 0;
    // The restore side's state: mFileList and mListedFile, mClipboardText,
    // mClipboardCurrent and mSavedFileList.
    restore::SelectionList selectionList;
    restore::ClipboardRestore clipboardRestore{selectionList};

    QWidget* client_ = nullptr;     // the client area, under the menu bar
    QSize frameAccounted_{0, 0};    // frame size (pixels) already in mBase/mTarget
    QPoint centredAt_{-1, -1};      // where start-up centred the window
    QPointer<QObject> focusChild_;        // the window's focus widget, active or not
    QMetaObject::Connection focusHook_;
    paths::PanelChoosers choosers_{this};
    bool unloaded_ = false;
};
