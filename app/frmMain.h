#pragma once
// The main window: start-up object, option panel of the two jobs, hub of every
// other window. Controls and module state are public, as the other subsystems
// (library run, restore side, choosers) read and set them.
//
// The members are defined by subsystem:
//   app/frmMain.cpp            construction, start-up, menus, mode switching, panel events, exit
//   app/frmMainRun.cpp         command builder, execute; the run itself is library/IshRun
//   restore/frmMainRestore.cpp clipboard restore, archive list and selection, passed-file batch
//   paths/frmMainChoosers.cpp  file and folder choosers of the panel
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include "library/IshRun.h"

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

class frmMain : public QMainWindow, private library::RunWindow {
    Q_OBJECT

public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // ---- app/frmMain.cpp -------------------------------------------------
    // The Load event: start-up steps 1 to 15. Returns false when the program is
    // to end at once without showing the window (second instance, passed files).
    bool Form_Load();
    // The Unload event: deletes the temporary file. The caller ends the program.
    void Form_Unload();
    // The resize rule: holds the window to mTargetWidth × mTargetHeight.
    void Form_Resize();
    void SetSyoriMode(short mode);
    void SetAppendFileVisible();
    void optSyori_Click(int index);
    void chkAppendFile_Click();
    void chkClipboard_Click();
    void chkDecodeFile_Click();
    void txtInputFile_Change();
    void cmdExit_Click();
    void mnuFileSelection_Click(short index);
    void mnuToolSelection_Click(short index);
    void mnuHelpSelection_Click(short index);

    // Window handle handed to the library (32 bits).
    quint32 windowHandle32() const;

    // ---- app/frmMainRun.cpp -------------------------------------------------
    // The gate, the run, the list fetch and the folder making forward to library/IshRun.
    QString BuildCommandLine(QString& folder);
    QString GetCommandPath(const QString& path);
    bool CheckIshLibrary();
    bool RunIshCommand(const QString& line, const QString& folder);
    short GetIshFileList(const QString& path, QString& list);
    bool MakeFolderPath(const QString& path);
    void cmdExcute_Click();
    void cmdCmdLine_Click();

    // ---- restore/frmMainRestore.cpp ---------------------------------------
    void ApplyClipboardRestore();
    void UpdateDecodeFilePanel();
    void EditDecodeFile();
    void txtInputFile_LostFocus();
    void lstDecodeFile_Click();
    void cmdIshView_Click();
    // keyCode as Qt::Key, shift as the Qt keyboard modifiers
    void txtDecodeFile_KeyDown(int keyCode, Qt::KeyboardModifiers shift);
    void txtDecodeFile_DblClick();
    void ProcessPassedFiles(int count, const QString& text);
    // The drop of files on the window, in the order the drop carries them.
    void Form_OLEDragDrop(const QStringList& files);

    // ---- paths/frmMainChoosers.cpp ----------------------------------------
    void cmdBrowseFile_Click();
    void cmdAppendFile_Click();
    void txtAppendFile_LostFocus();
    void cmdBrowseFolder_Click();

    // ---- controls ---------------------------------------------------------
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

    // ---- module state -----------------------------------------------------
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
    QString mFileList;
    QString mListedFile;
    QString mClipboardText;
    QString mClipboardCurrent;
    QString mSavedFileList;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void connectEvents();
    // Places a control at a twips rectangle of its container and remembers it
    // (property "twips"), so later moves stay in twips.
    void placeTwips(QWidget* control, int left, int top, int width, int height);
    void moveTwips(QWidget* control, int dx, int dy);
    // Keeps the outer sizes in twips true once the window system adds a frame.
    void accountFrame();
    void centre();  // on the screen, by the outer size mBaseWidth × mBaseHeight
    bool isSelectAllBox(QObject* watched) const;
    bool isMenuShortcut(const QKeyEvent* key) const;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A focus move by code while the window is not active (a message box or a
    // chooser has just closed, the window system has yet to give the activation
    // back) brings no focus events; its LostFocus and GotFocus run from here.
    void focusMovedWhileInactive(QObject* now);
    // library::RunWindow
    quint32 handle() const override;
    bool createMode() const override;
    void runSucceeded() override;

    QWidget* client_ = nullptr;     // the client area, under the menu bar
    QSize frameAccounted_{0, 0};    // frame size (pixels) already in mBase/mTarget
    QPoint centredAt_{-1, -1};      // where start-up centred the window
    QObject* selectOnRelease_ = nullptr;  // box focused by a click: select all after it
    QPointer<QObject> focusChild_;        // the window's focus widget, active or not
    QMetaObject::Connection focusHook_;
    bool unloaded_ = false;
};
