// frmMain: construction, start-up, menus, mode switching, panel events, exit.
#include "app/frmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QWindow>

#include <cstdlib>

#include "about/frmAbout.h"
#include "app/AppLook.h"
#include "app/CommandLineParse.h"
#include "platform/Globals.h"
#include "app/LineControl.h"
#include "app/TempFilePath.h"
#include "library/IshErrorText.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/PlatformError.h"
#include "platform/ProcessArguments.h"
#include "platform/Screen.h"
#include "platform/SingleInstance.h"
#include "platform/TempFolder.h"
#include "shortcut/frmShortcut.h"

namespace {

// The laid-out client area, twips.
constexpr int kClientWidth = 4950;
constexpr int kClientHeight = 4170;
// Restore-mode controls are laid out below the create-mode ones and moved up at start-up.
constexpr int kRestoreLayoutOffset = 2400;
constexpr int kRestoreHeightLess = 400;

QString indexed(const char* name, int index) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

template <class W>
W* named(W* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

void setWhite(QLineEdit* box) {
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xFF));
    box->setPalette(pal);
}

bool isWindowFocusReason(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

}  // namespace

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setObjectName(QStringLiteral("frmMain"));
    setFont(UiFont());
    setStyleSheet(PanelStyleSheet());
    setWindowIcon(AppIcon());
    setAcceptDrops(true);

    buildMenus();
    buildControls();
    connectEvents();

    // The laid-out size: the client area under the menu bar.
    const platform::Screen& s = platform::screen();
    const QSize client = s.twipsToPixels(QSize(kClientWidth, kClientHeight));
    resize(client.width(), client.height() + menuBar()->heightForWidth(client.width()));
    layout()->activate();  // the client area gets its size before the window shows
}

frmMain::~frmMain() {
    // The children die after this part of the window; their focus changes are no moves.
    disconnect(focusHook_);
}

void frmMain::placeTwips(QWidget* control, int left, int top, int width, int height) {
    const QRect twips(left, top, width, height);
    control->setProperty("twips", twips);
    control->setGeometry(platform::screen().twipsToPixels(twips));
}

void frmMain::moveTwips(QWidget* control, int dx, int dy) {
    const QRect twips = control->property("twips").toRect().translated(dx, dy);
    placeTwips(control, twips.x(), twips.y(), twips.width(), twips.height());
}

void frmMain::buildControls() {
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("frmMainClient"));
    // Its own native window, so the client area can be measured from outside
    // like any other window of the display.
    client_->setAttribute(Qt::WA_NativeWindow);
    setCentralWidget(client_);

    auto label = [this](QWidget* in, const char* name, int l, int t, int w, int h, const QString& caption) {
        auto* c = named(new QLabel(caption, in), QString::fromLatin1(name));
        c->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        placeTwips(c, l, t, w, h);
        return c;
    };
    auto text = [this](QWidget* in, const char* name, int l, int t, int w, int h, const QString& tip) {
        auto* c = named(new QLineEdit(in), QString::fromLatin1(name));
        c->setToolTip(tip);
        c->setAcceptDrops(false);  // files dropped on a box go to the window
        c->setTextMargins(0, 0, 0, 0);
        placeTwips(c, l, t, w, h);
        return c;
    };
    auto button = [this](QWidget* in, const char* name, int l, int t, int w, int h, const QString& caption,
                         const QString& tip) {
        auto* c = named(new QPushButton(caption, in), QString::fromLatin1(name));
        c->setToolTip(tip);
        c->setAutoDefault(false);
        placeTwips(c, l, t, w, h);
        return c;
    };
    auto check = [this](QWidget* in, const char* name, int l, int t, int w, int h, const QString& caption,
                        const QString& tip) {
        auto* c = named(new QCheckBox(caption, in), QString::fromLatin1(name));
        c->setToolTip(tip);
        placeTwips(c, l, t, w, h);
        return c;
    };
    auto frame = [this](QWidget* in, const char* name, int l, int t, int w, int h, const QString& caption,
                        const QString& tip) {
        auto* c = named(new QGroupBox(caption, in), QString::fromLatin1(name));
        c->setToolTip(tip);
        placeTwips(c, l, t, w, h);
        return c;
    };
    auto option = [this](QWidget* in, const char* name, int index, int l, int t, int w, int h,
                         const QString& caption, const QString& tip) {
        auto* c = named(new QRadioButton(caption, in), indexed(name, index));
        c->setToolTip(tip);
        placeTwips(c, l, t, w, h);
        return c;
    };

    QWidget* c = client_;
    // ---- both modes
    fraSyori = frame(c, "fraSyori", 180, 180, 1035, 1035, QStringLiteral("処理"),
                     QStringLiteral("作成するのか、復元するのかを選択します"));
    optSyori[0] = option(fraSyori, "optSyori", 0, 120, 300, 675, 255, QStringLiteral("作成"),
                         QStringLiteral("作成する場合にチェックします"));
    optSyori[1] = option(fraSyori, "optSyori", 1, 120, 600, 675, 255, QStringLiteral("復元"),
                         QStringLiteral("復元する場合にチェックします"));
    optSyori[0]->setChecked(true);
    lblInputFile = label(c, "lblInputFile", 1380, 120, 2355, 195, QString());
    txtInputFile = text(c, "txtInputFile", 1320, 360, 3435, 270, QString());
    cmdBrowseFile = button(c, "cmdBrowseFile", 3780, 60, 975, 315, QStringLiteral("ﾌｧｲﾙ参照"), QString());
    lblOutputFolder = label(c, "lblOutputFolder", 1380, 720, 2355, 195, QString());
    txtOutputFolder = text(c, "txtOutputFolder", 1320, 960, 3435, 270, QString());
    cmdBrowseFolder = button(c, "cmdBrowseFolder", 3780, 660, 975, 315, QStringLiteral("ﾌｫﾙﾀﾞ参照"), QString());
    cmdCmdLine = button(c, "cmdCmdLine", 1320, 1320, 1035, 315, QStringLiteral("ｺﾏﾝﾄﾞ確認"),
                        QStringLiteral("設定しているオプションのコマンド文字列を表示します"));
    cmdExcute = button(c, "cmdExcute", 2520, 1320, 1035, 315, QString(), QString());
    cmdExit = button(c, "cmdExit", 3720, 1320, 1035, 315, QStringLiteral("終了"),
                     QStringLiteral("Tsumugiを終了します"));
    lblOption = label(c, "lblOption", 240, 1740, 1335, 255, QString());
    lblOption->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblOption->setLineWidth(1);
    lblOption->setAlignment(Qt::AlignCenter);

    // ---- create mode
    chkEscape = check(c, "chkEscape", 240, 2100, 2055, 195, QStringLiteral("ｴｽｹｰﾌﾟｼｰｹﾝｽの使用"),
                      QStringLiteral("タイトルにエスケープシーケンスで色を付けることを指定します"));
    chkAppendFile = check(c, "chkAppendFile", 2520, 2100, 1035, 195, QStringLiteral("追加出力"),
                          QStringLiteral("既存ファイルに追加・指定ファイルに作成するときチェックします"));
    cmdAppendFile = button(c, "cmdAppendFile", 3780, 2040, 975, 315, QStringLiteral("追加ﾌｧｲﾙ"),
                           QStringLiteral("追加ファイルを参照するダイアログを表示します"));
    lblTitleLine = label(c, "lblTitleLine", 240, 2400, 1695, 195, QStringLiteral("ﾀｲﾄﾙを書き込む行数："));
    txtTitleLine = text(c, "txtTitleLine", 1980, 2340, 375, 270,
                        QStringLiteral("ISHファイルのタイトルを何行ごとに書くのか指定します"));
    txtAppendFile = text(c, "txtAppendFile", 2520, 2340, 2235, 270, QStringLiteral("追加ファイルを指定します"));
    fraOS = frame(c, "fraOS", 180, 2700, 4575, 735, QStringLiteral("対象OS"),
                  QStringLiteral("作成・復元するOSの種類を指定します"));
    const char* osCaptions[6] = {"MS-DOS", "UNIX", "CP/M", "OS-9", "other OS", "all OS"};
    for (int i = 0; i < 6; ++i) {
        optOS[i] = option(fraOS, "optOS", i, 120 + (i / 2) * 1440, (i % 2) ? 420 : 180, 975, 255,
                          QString::fromLatin1(osCaptions[i]), QString());
    }
    optOS[0]->setChecked(true);
    fraMode = frame(c, "fraMode", 180, 3540, 4575, 495, QStringLiteral("作成モード"),
                    QStringLiteral("ISHファイルの文字コード体系を指定します"));
    const QString modeCaptions[4] = {QStringLiteral("8ﾋﾞｯﾄJIS"), QStringLiteral("7ﾋﾞｯﾄJIS"),
                                     QStringLiteral("Shift-JIS"), QStringLiteral("non-kana")};
    for (int i = 0; i < 4; ++i) {
        optMode[i] = option(fraMode, "optMode", i, 120 + i * 1080, 180, 1035, 255, modeCaptions[i], QString());
    }
    optMode[1]->setChecked(true);

    // ---- restore mode, laid out below the create-mode controls
    const int low = kRestoreLayoutOffset;
    chkClipboard = check(c, "chkClipboard", 2700, 1860 + low, 1875, 195, QStringLiteral("ｸﾘｯﾌﾟﾎﾞｰﾄﾞから復元"),
                         QStringLiteral("ｸﾘｯﾌﾟﾎﾞｰﾄﾞに ｺﾋﾟｰされているISHﾌｧｲﾙから復元する場合にﾁｪｯｸします"));
    fraSameFile = frame(c, "fraSameFile", 180, 2100 + low, 2295, 1155, QStringLiteral("同一名ﾌｧｲﾙがあった場合"),
                        QStringLiteral("復元するﾌｧｲﾙが存在しているときの動作を選択します"));
    optSameFile[0] = option(fraSameFile, "optSameFile", 0, 120, 240, 2115, 255,
                            QStringLiteral("新しいﾌｧｲﾙは復元する"),
                            QStringLiteral("存在するﾌｧｲﾙよりも復元するﾌｧｲﾙが新しければ復元します"));
    optSameFile[1] = option(fraSameFile, "optSameFile", 1, 120, 540, 2115, 255, QStringLiteral("全て復元する"),
                            QStringLiteral("ISHﾌｧｲﾙから全てのﾌｧｲﾙを無条件で復元します"));
    optSameFile[2] = option(fraSameFile, "optSameFile", 2, 120, 840, 2115, 255,
                            QStringLiteral("１つずつ問い合わせる"),
                            QStringLiteral("復元するﾌｧｲﾙが存在するれば、そのつど復元するか確認する"));
    optSameFile[2]->setChecked(true);
    chkDecodeFile = check(c, "chkDecodeFile", 2700, 2100 + low, 1875, 195, QStringLiteral("復元ﾌｧｲﾙ指定"),
                          QStringLiteral("ISHﾌｧｲﾙの中から特定のﾌｧｲﾙのみ復元する場合にﾁｪｯｸします"));
    fraDecodeFile = frame(c, "fraDecodeFile", 2580, 2400 + low, 2175, 1935, QStringLiteral("指定ﾌｧｲﾙのみ復元"),
                          QStringLiteral("特定ﾌｧｲﾙのみ復元する場合に指定します"));
    lblDecodeFile = label(fraDecodeFile, "lblDecodeFile", 180, 180, 1575, 195,
                          QStringLiteral("（ﾜｲﾙﾄﾞｶｰﾄﾞ指定可）"));
    lblDecodeFile->setToolTip(QStringLiteral("複数指定するときは、；で区切ってください"));
    txtDecodeFile = text(fraDecodeFile, "txtDecodeFile", 120, 360, 1935, 270,
                         QStringLiteral("F2,Shift+F2,ﾀﾞﾌﾞﾙｸﾘｯｸで、編集ﾀﾞｲｱﾛｸﾞが開きます"));
    lstDecodeFile = named(new QListWidget(fraDecodeFile), QStringLiteral("lstDecodeFile"));
    lstDecodeFile->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstDecodeFile->setToolTip(QStringLiteral("SHIFTやCTRLで複数選択できます"));
    placeTwips(lstDecodeFile, 120, 660, 1935, 1140);
    fraDecodeFile->setVisible(false);  // shown only while chkDecodeFile is checked
    cmdIshView = button(c, "cmdIshView", 660, 3360 + low, 1335, 315, QStringLiteral("ISHﾌｧｲﾙ確認"),
                        QStringLiteral("ISHﾌｧｲﾙの中にあるｱｰｶｲﾌﾞﾌｧｲﾙの一覧を表示します"));

    // ---- the etched rule under the menu bar; its end points are set at start-up
    linMenu[0] = named(new LineControl(c, QColor(0x80, 0x80, 0x80)), indexed("linMenu", 0));
    linMenu[1] = named(new LineControl(c, QColor(0xFF, 0xFF, 0xFF)), indexed("linMenu", 1));

    // Tab order as laid out: the panel from top to bottom.
    QWidget* order[] = {optSyori[0], optSyori[1], txtInputFile, cmdBrowseFile, txtOutputFolder,
                        cmdBrowseFolder, cmdCmdLine, cmdExcute, cmdExit, chkEscape, chkAppendFile,
                        cmdAppendFile, txtTitleLine, txtAppendFile, optOS[0], optMode[1], chkClipboard,
                        optSameFile[2], chkDecodeFile, txtDecodeFile, lstDecodeFile, cmdIshView};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void frmMain::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    bar->setFont(UiFont());
    // Native menu bars would take the menus out of the window.
    bar->setNativeMenuBar(false);

    auto fill = [this](QMenu* menu, QAction** items, const char* name, int count,
                       const std::initializer_list<std::pair<QString, QKeySequence>>& entries) {
        menu->setFont(UiFont());
        int i = 0;
        for (const auto& [caption, key] : entries) {
            QAction* a = new QAction(this);
            a->setObjectName(indexed(name, i));
            if (caption == QLatin1String("-")) {
                a->setSeparator(true);
            } else {
                a->setText(caption);
                a->setShortcut(key);
            }
            menu->addAction(a);
            items[i] = a;
            ++i;
        }
        Q_ASSERT(i == count);
    };

    mnuFile = named(bar->addMenu(QStringLiteral("ファイル(&F)")), QStringLiteral("mnuFile"));
    fill(mnuFile, mnuFileSelection, "mnuFileSelection", 6,
         {{QStringLiteral("ISHに変換するファイルを参照(&F)..."), QKeySequence(Qt::CTRL | Qt::Key_F)},
          {QStringLiteral("作成先フォルダを参照(&W)..."), QKeySequence(Qt::CTRL | Qt::Key_W)},
          {QStringLiteral("-"), QKeySequence()},
          {QStringLiteral("作成又は、復元を実行(&E)"), QKeySequence(Qt::CTRL | Qt::Key_E)},
          {QStringLiteral("-"), QKeySequence()},
          {QStringLiteral("Tsumugiの終了(&X)"), QKeySequence()}});
    mnuTool = named(bar->addMenu(QStringLiteral("ツール(&T)")), QStringLiteral("mnuTool"));
    fill(mnuTool, mnuToolSelection, "mnuToolSelection", 4,
         {{QStringLiteral("[処理] ISH作成(&I)"), QKeySequence(Qt::CTRL | Qt::Key_I)},
          {QStringLiteral("[処理] ISH復元(&R)"), QKeySequence(Qt::CTRL | Qt::Key_R)},
          {QStringLiteral("-"), QKeySequence()},
          {QStringLiteral("ショートカット作成(&S)..."), QKeySequence(Qt::CTRL | Qt::Key_S)}});
    mnuToolSelection[0]->setCheckable(true);
    mnuToolSelection[1]->setCheckable(true);
    mnuToolSelection[0]->setChecked(true);
    mnuHelp = named(bar->addMenu(QStringLiteral("ヘルプ(&H)")), QStringLiteral("mnuHelp"));
    fill(mnuHelp, mnuHelpSelection, "mnuHelpSelection", 3,
         {{QStringLiteral("Tsumugiのヘルプについて(&M)"), QKeySequence()},
          {QStringLiteral("-"), QKeySequence()},
          {QStringLiteral("バージョン情報(&A)"), QKeySequence()}});
}

void frmMain::connectEvents() {
    for (int i = 0; i < 2; ++i)
        connect(optSyori[i], &QRadioButton::clicked, this, [this, i] { optSyori_Click(i); });
    connect(chkAppendFile, &QCheckBox::toggled, this, [this] { chkAppendFile_Click(); });
    connect(chkClipboard, &QCheckBox::toggled, this, [this] { chkClipboard_Click(); });
    connect(chkDecodeFile, &QCheckBox::toggled, this, [this] { chkDecodeFile_Click(); });
    connect(txtInputFile, &QLineEdit::textChanged, this, [this] { txtInputFile_Change(); });

    connect(cmdBrowseFile, &QPushButton::clicked, this, [this] { cmdBrowseFile_Click(); });
    connect(cmdBrowseFolder, &QPushButton::clicked, this, [this] { cmdBrowseFolder_Click(); });
    connect(cmdAppendFile, &QPushButton::clicked, this, [this] { cmdAppendFile_Click(); });
    connect(cmdCmdLine, &QPushButton::clicked, this, [this] { cmdCmdLine_Click(); });
    connect(cmdExcute, &QPushButton::clicked, this, [this] { cmdExcute_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
    connect(cmdIshView, &QPushButton::clicked, this, [this] { cmdIshView_Click(); });
    connect(lstDecodeFile, &QListWidget::itemSelectionChanged, this, [this] { lstDecodeFile_Click(); });

    for (short i = 0; i < 6; ++i)
        connect(mnuFileSelection[i], &QAction::triggered, this, [this, i] { mnuFileSelection_Click(i); });
    for (short i = 0; i < 4; ++i)
        connect(mnuToolSelection[i], &QAction::triggered, this, [this, i] { mnuToolSelection_Click(i); });
    for (short i = 0; i < 3; ++i)
        connect(mnuHelpSelection[i], &QAction::triggered, this, [this, i] { mnuHelpSelection_Click(i); });

    for (QLineEdit* box : {txtInputFile, txtOutputFolder, txtTitleLine, txtAppendFile, txtDecodeFile})
        box->installEventFilter(this);
}

// ---- start-up and exit ------------------------------------------------------

bool frmMain::Form_Load() {
    // 1. single instance
    if (platform::singleInstance().anotherIsRunning()) {
        gMsg = QStringLiteral("Tsumugi は起動しています。");
        platform::showMessage(gMsg, platform::MsgIcon::Information, QStringLiteral("起動中"));
        return false;
    }
    // 2.
    gAppName = QStringLiteral("Tsumugi");
    gAppVersion = QStringLiteral("1.10");
    setWindowTitle(gAppName);
    // 3.
    InitIshErrorText();
    // 4.
    const char* os[6] = {" /m", " /u", " /c", " /9", " /?", " /*"};
    for (int i = 0; i < 6; ++i) mOsSwitch[i] = QString::fromLatin1(os[i]);
    const char* code[4] = {" /s8", " /s7", " /ss", " /sn"};
    for (int i = 0; i < 4; ++i) mCodeSwitch[i] = QString::fromLatin1(code[i]);
    const char* same[3] = {" /r", " /a", " /q"};
    for (int i = 0; i < 3; ++i) mSameFileSwitch[i] = QString::fromLatin1(same[i]);
    // 5. the laid-out outer size
    const platform::Screen& s = platform::screen();
    const QSize outer = s.pixelsToTwips(frameGeometry().size());
    mBaseWidth = outer.width();
    mBaseHeight = outer.height();
    frameAccounted_ = frameGeometry().size() - size();
    // 6.
    SetSyoriMode(0);
    // 7.
    chkDecodeFile->setEnabled(false);
    // 8.
    for (QWidget* w : {static_cast<QWidget*>(fraSameFile), static_cast<QWidget*>(chkClipboard),
                       static_cast<QWidget*>(chkDecodeFile), static_cast<QWidget*>(fraDecodeFile),
                       static_cast<QWidget*>(cmdIshView)})
        moveTwips(w, 0, -kRestoreLayoutOffset);
    // 9.
    cmdIshView->setEnabled(false);
    // 10. centred, in whole twips, halves truncated toward zero
    centre();
    // 11. the etched rule: grey at the top, white one pixel lower and 10 twips right
    const int w = s.pixelsToTwipsX(client_->width());
    const int p = s.twipsPerPixelY();
    linMenu[0]->setPoints(0, 0, w, 0);
    linMenu[1]->setPoints(10, p, w + 10, p);
    // 12.
    mTempFile = MakeTempFilePath(platform::tempFolder());
    // 13.
    mClipboardLabel = QStringLiteral("[ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容]");
    // 14. files on the command line: processed at once, the window never shows
    const PassedFiles passed = ParseCommandLine(platform::processArguments().argumentText());
    if (passed.count > 0) {
        ProcessPassedFiles(passed.count, passed.text);
        return false;
    }
    // 15.
    return true;
}

void frmMain::Form_Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    platform::FileSystem& fs = platform::fileSystem();
    // The temporary folder may be shared: a file of that name that another user
    // (or a link) put there is not ours to delete.
    if (mTempFile.isEmpty() || !fs.fileExists(mTempFile) || !fs.isOwnFile(mTempFile)) return;
    try {
        fs.deleteFile(mTempFile);
    } catch (const platform::PlatformError& e) {
        // The program ends anyway; the user learns the file was left behind.
        gMsg = QStringLiteral("一時ファイルを削除できませんでした。\r\n") + mTempFile + QStringLiteral("\r\n\r\n") +
               platform::trappedErrorLine(e);
        platform::showMessage(gMsg, platform::MsgIcon::Error, gAppName + QStringLiteral(" 実行時エラー"));
    }
}

void frmMain::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
    // Every other window of the program ends with this one.
    QCoreApplication::quit();
}

void frmMain::cmdExit_Click() { close(); }

quint32 frmMain::windowHandle32() const { return static_cast<quint32>(winId()); }

// ---- size of the window ----------------------------------------------------

void frmMain::centre() {
    const platform::Screen& s = platform::screen();
    const int left = (s.widthTwips() - mBaseWidth) / 2;
    const int top = (s.heightTwips() - mBaseHeight) / 2;
    centredAt_ = QPoint(s.twipsToPixelsX(left), s.twipsToPixelsY(top));
    move(centredAt_);
}

void frmMain::accountFrame() {
    if (mBaseWidth <= 0) return;
    const QSize frame = frameGeometry().size() - size();
    if (frame == frameAccounted_) return;
    const platform::Screen& s = platform::screen();
    const QSize delta = s.pixelsToTwips(frame) - s.pixelsToTwips(frameAccounted_);
    frameAccounted_ = frame;
    mBaseWidth += delta.width();
    mBaseHeight += delta.height();
    mTargetWidth += delta.width();
    mTargetHeight += delta.height();
    // Still where start-up put it: centred again with the frame.
    if (pos() == centredAt_) centre();
}

void frmMain::Form_Resize() {
    if (isMinimized()) return;  // cannot be sized now; the next resize applies it
    if (mTargetWidth <= 0 || mTargetHeight <= 0) return;
    accountFrame();
    const QSize outer = platform::screen().twipsToPixels(QSize(mTargetWidth, mTargetHeight));
    const QSize inner = outer - frameAccounted_;
    if (inner.isEmpty()) return;
    // Fixed, so the window system offers no border to drag; a resize that
    // gets through anyway snaps back here.
    if (minimumSize() != inner || maximumSize() != inner) setFixedSize(inner);
    if (size() != inner) resize(inner);
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void frmMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // The window system's frame is known only once the window is up.
    if (frameGeometry().size() - size() != frameAccounted_) Form_Resize();
}

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!focusHook_ && windowHandle()) {
        focusChild_ = focusWidget();
        focusHook_ = connect(windowHandle(), &QWindow::focusObjectChanged, this,
                             [this](QObject* now) { focusMovedWhileInactive(now); });
    }
    Form_Resize();
}

// ---- mode switching ----------------------------------------------------------

void frmMain::SetSyoriMode(short mode) {
    const bool restore = mode != 0;
    if (restore) {
        lblOption->setText(QStringLiteral("復元オプション"));
        lblInputFile->setText(QStringLiteral("ISH形式を含むファイル"));
        lblOutputFolder->setText(QStringLiteral("復元先フォルダ（省略可）"));
        txtInputFile->setToolTip(QStringLiteral("ISH形式を含むファイルを指定します"));
        txtOutputFolder->setToolTip(QStringLiteral("復元先フォルダを指定します"));
        cmdBrowseFile->setToolTip(QStringLiteral("ISH形式を含むファイルを参照します"));
        cmdBrowseFolder->setToolTip(QStringLiteral("復元先フォルダを参照します"));
        cmdExcute->setText(QStringLiteral("復元実行"));
        cmdExcute->setToolTip(QStringLiteral("ISH形式を含むテキストファイルから、元ファイルを復元します"));
        mnuFileSelection[0]->setText(QStringLiteral("ISH形式を含むファイルを参照(&F)..."));
        mnuFileSelection[1]->setText(QStringLiteral("復元先フォルダを参照(&W)..."));
        mnuFileSelection[3]->setText(QStringLiteral("ISH形式ファイルから復元を実行"));
        mTargetWidth = mBaseWidth;
        mTargetHeight = mBaseHeight - kRestoreHeightLess;
        ApplyClipboardRestore();
    } else {
        lblOption->setText(QStringLiteral("作成オプション"));
        lblInputFile->setText(QStringLiteral("ISHを作成するファイル"));
        lblOutputFolder->setText(QStringLiteral("作成先フォルダ（省略可）"));
        txtInputFile->setToolTip(QStringLiteral("ISHを作成するファイルを指定します"));
        txtOutputFolder->setToolTip(QStringLiteral("作成先フォルダを指定します"));
        cmdBrowseFile->setToolTip(QStringLiteral("ISHを作成するファイルを参照します"));
        cmdBrowseFolder->setToolTip(QStringLiteral("作成先フォルダを参照します"));
        cmdExcute->setText(QStringLiteral("作成実行"));
        cmdExcute->setToolTip(QStringLiteral("指定されたファイルから、ISH形式テキストファイルを作成します"));
        mnuFileSelection[0]->setText(QStringLiteral("ISHを作成するファイルを参照(&F)..."));
        mnuFileSelection[1]->setText(QStringLiteral("作成先フォルダを参照(&W)..."));
        mnuFileSelection[3]->setText(QStringLiteral("ISH形式ファイルの作成を実行"));
        mTargetWidth = mBaseWidth;
        mTargetHeight = mBaseHeight;
        if (txtInputFile->isReadOnly()) {
            // leaving the clipboard restore: the box is the create input again
            txtInputFile->setReadOnly(false);
            setWhite(txtInputFile);
            txtInputFile->setText(mModeInput[0]);
        }
    }

    const bool create = !restore;
    chkEscape->setVisible(create);
    lblTitleLine->setVisible(create);
    txtTitleLine->setVisible(create);
    fraOS->setVisible(create);
    for (QRadioButton* o : optOS) o->setVisible(create);
    fraMode->setVisible(create);
    for (QRadioButton* o : optMode) o->setVisible(create);
    chkAppendFile->setVisible(create);

    SetAppendFileVisible();

    fraSameFile->setVisible(restore);
    for (QRadioButton* o : optSameFile) o->setVisible(restore);
    cmdIshView->setVisible(restore);
    chkClipboard->setVisible(restore);
    chkDecodeFile->setVisible(restore);

    UpdateDecodeFilePanel();
    // The selection panel applies the size itself; this holds the window to
    // the mode's size whatever state the panel was in.
    Form_Resize();
}

void frmMain::SetAppendFileVisible() {
    const bool shown = chkAppendFile->isChecked() && optSyori[0]->isChecked();
    cmdAppendFile->setVisible(shown);
    txtAppendFile->setVisible(shown);
}

void frmMain::optSyori_Click(int index) {
    if (index < 0 || index > 1) return;
    mnuToolSelection[index]->setChecked(true);
    mnuToolSelection[std::abs(index - 1)]->setChecked(false);
    SetSyoriMode(static_cast<short>(index));
    if (optSyori[0]->isChecked()) {
        txtInputFile->setText(mModeInput[0]);
        cmdBrowseFile->setEnabled(true);
    } else if (chkClipboard->isChecked()) {
        cmdBrowseFile->setEnabled(false);
    }
}

void frmMain::chkAppendFile_Click() { SetAppendFileVisible(); }
void frmMain::chkClipboard_Click() { ApplyClipboardRestore(); }
void frmMain::chkDecodeFile_Click() { UpdateDecodeFilePanel(); }

void frmMain::txtInputFile_Change() {
    if (optSyori[0]->isChecked()) return;
    if (!txtInputFile->text().isEmpty()) {
        chkDecodeFile->setEnabled(true);
        cmdIshView->setEnabled(true);
        return;
    }
    chkDecodeFile->setEnabled(false);
    cmdIshView->setEnabled(false);
    if (chkDecodeFile->isChecked()) {
        chkDecodeFile->setChecked(false);
        UpdateDecodeFilePanel();
    }
    mFileList.clear();
}

// ---- menus -------------------------------------------------------------------

void frmMain::mnuFileSelection_Click(short index) {
    switch (index) {
    case 0: cmdBrowseFile_Click(); break;
    case 1: cmdBrowseFolder_Click(); break;
    case 3: cmdExcute_Click(); break;
    case 5: cmdExit_Click(); break;
    default: break;
    }
}

void frmMain::mnuToolSelection_Click(short index) {
    if (index == 0 || index == 1) {
        mnuToolSelection[index]->setChecked(true);
        mnuToolSelection[std::abs(index - 1)]->setChecked(false);
        optSyori[index]->setChecked(true);
        optSyori_Click(index);
    } else if (index == 3) {
        ShowShortcutDialog(this);
    }
}

void frmMain::mnuHelpSelection_Click(short index) {
    if (index == 0)
        ShowHelpNotice();
    else if (index == 2)
        ShowAboutBox(this);
}

// ---- focus, keys and drops -----------------------------------------------------

bool frmMain::isSelectAllBox(QObject* watched) const {
    return watched == txtInputFile || watched == txtOutputFolder || watched == txtTitleLine ||
           watched == txtAppendFile || watched == txtDecodeFile;
}

bool frmMain::isMenuShortcut(const QKeyEvent* key) const {
    const QKeySequence pressed(key->keyCombination());
    for (QAction* const* items : {static_cast<QAction* const*>(mnuFileSelection),
                                  static_cast<QAction* const*>(mnuToolSelection)}) {
        const int n = items == mnuFileSelection ? 6 : 4;
        for (int i = 0; i < n; ++i)
            if (!items[i]->shortcut().isEmpty() && items[i]->shortcut() == pressed) return true;
    }
    return false;
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (!isSelectAllBox(watched)) return QMainWindow::eventFilter(watched, event);
    auto* box = static_cast<QLineEdit*>(watched);
    QObject* const target = box;  // the box's own handling runs first
    switch (event->type()) {
    case QEvent::FocusIn: {
        const auto* fe = static_cast<QFocusEvent*>(event);
        if (isWindowFocusReason(fe->reason())) break;
        target->event(event);
        box->selectAll();
        // A click that gave the focus would put the caret under the mouse.
        selectOnRelease_ = fe->reason() == Qt::MouseFocusReason ? box : nullptr;
        return true;
    }
    case QEvent::FocusOut: {
        const auto* fe = static_cast<QFocusEvent*>(event);
        selectOnRelease_ = nullptr;
        if (isWindowFocusReason(fe->reason())) break;
        target->event(event);
        if (box == txtInputFile) txtInputFile_LostFocus();
        else if (box == txtAppendFile) txtAppendFile_LostFocus();
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (selectOnRelease_ == box) {
            selectOnRelease_ = nullptr;
            target->event(event);
            if (!box->hasSelectedText()) box->selectAll();  // a drag keeps its own selection
            return true;
        }
        break;
    case QEvent::ShortcutOverride:
        // The menu's shortcuts win over the box's own editing keys.
        if (isMenuShortcut(static_cast<QKeyEvent*>(event))) return true;
        break;
    case QEvent::KeyPress:
        if (box == txtDecodeFile) {
            const auto* ke = static_cast<QKeyEvent*>(event);
            txtDecodeFile_KeyDown(ke->key(), ke->modifiers());
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (box == txtDecodeFile) {
            target->event(event);
            txtDecodeFile_DblClick();
            return true;
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::focusMovedWhileInactive(QObject* now) {
    QObject* const before = focusChild_;
    focusChild_ = now;
    // While active the focus events carry the move; a window going away is no move.
    if (isActiveWindow() || !isVisible() || !now || now == before) return;
    if (before == txtInputFile) txtInputFile_LostFocus();
    else if (before == txtAppendFile) txtAppendFile_LostFocus();
    // The LostFocus may have taken the focus elsewhere.
    if (focusChild_ == now && isSelectAllBox(now)) static_cast<QLineEdit*>(now)->selectAll();
}

namespace {
QStringList localFiles(const QMimeData* mime) {
    QStringList files;
    if (!mime || !mime->hasUrls()) return files;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) return {};
        files << url.toLocalFile();
    }
    return files;
}
}  // namespace

void frmMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!localFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void frmMain::dragMoveEvent(QDragMoveEvent* event) {
    if (!localFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void frmMain::dropEvent(QDropEvent* event) {
    const QStringList files = localFiles(event->mimeData());
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    Form_OLEDragDrop(files);
}
