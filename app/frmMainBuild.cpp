// frmMain's construction: the controls at their twips places, the menus, and
// the events that reach the handlers.
#include "app/frmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

#include "ui/AppLook.h"
#include "ui/FormKit.h"
#include "app/LineControl.h"
#include "app/frmMainLayout.h"
#include "platform/Screen.h"

namespace {

using ui::IndexedName;
using ui::MakeButton;
using ui::MakeCheckBox;
using ui::MakeFrame;
using ui::MakeLabel;
using ui::MakeOptionButton;
using ui::MakeTextBox;

// Sets the object name and returns the same pointer with its own type, so a freshly made widget or
// menu can be named inside the assignment to its member.
template <class W>
W* named(W* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

}  // namespace

// The three build steps depend on their order. connectEvents needs the pointers that the first two
// fill, and because it comes last, the check marks set while building run none of the handlers it
// connects. The menus must exist before the resize below, which adds the height of the menu bar.
frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    // CustomizeWindowHint drops the default title-bar buttons, so the window gets just the ones
    // listed. There is no maximise button among them.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setObjectName(QStringLiteral("frmMain"));
    setFont(ui::UiFont());
    setWindowIcon(ui::AppIcon());
    setAcceptDrops(true);

    buildMenus();
    buildControls();
    connectEvents();

    // The laid-out size: the client area under the menu bar.
    const platform::Screen& s = platform::screen();
    // The constants are twips while Qt sizes are pixels. At 15 twips to the pixel, 4950 × 4170
    // gives a client area of 330 × 278.
    const QSize client = s.twipsToPixels(QSize(kClientWidth, kClientHeight));
    // The menu bar takes its space from the window, so its height is added on top of the client
    // height. heightForWidth is asked for this very width because a menu bar that is too narrow
    // for its titles wraps to more rows.
    resize(client.width(), client.height() + menuBar()->heightForWidth(client.width()));
    layout()->activate();  // the client area gets its size before the window shows
}

// The base class deletes the child widgets after the members of frmMain are gone. A focus change
// during that time must therefore no longer reach the hook, which would work on destroyed members.
frmMain::~frmMain() {
    // The children die after this part of the window; their focus changes are no moves.
    disconnect(focusHook_);
}

// Builds the client area first, as it is the parent of every panel control, then the three groups.
// The loops and the tab order that follow touch controls from all three groups, so they must stay
// behind the last builder call.
void frmMain::buildControls() {
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("frmMainClient"));
    // Its own native window, so the client area can be measured from outside
    // like any other window of the display.
    client_->setAttribute(Qt::WA_NativeWindow);
    // The main window takes ownership here and lays the widget out under the menu bar. The
    // controls inside it die with it, so none of the member pointers is deleted by hand.
    setCentralWidget(client_);

    buildPanel(client_);
    buildCreateOptions(client_);
    buildRestoreOptions(client_);
    for (QLineEdit* box : {txtInputFile, txtOutputFolder, txtTitleLine, txtAppendFile, txtDecodeFile}) {
        box->setAcceptDrops(false);  // files dropped on a box go to the window
        box->setTextMargins(0, 0, 0, 0);
    }
    for (QPushButton* b : {cmdBrowseFile, cmdBrowseFolder, cmdCmdLine, cmdExcute, cmdExit, cmdAppendFile, cmdIshView})
        b->setAutoDefault(false);

    // The etched rule under the menu bar; its end points are set at start-up.
    linMenu[0] = named(new LineControl(client_, QColor(0x80, 0x80, 0x80)), IndexedName("linMenu", 0));
    linMenu[1] = named(new LineControl(client_, QColor(0xFF, 0xFF, 0xFF)), IndexedName("linMenu", 1));

    // Tab order as laid out: the panel from top to bottom.
    QWidget* order[] = {optSyori[0], optSyori[1], txtInputFile, cmdBrowseFile, txtOutputFolder,
                        cmdBrowseFolder, cmdCmdLine, cmdExcute, cmdExit, chkEscape, chkAppendFile,
                        cmdAppendFile, txtTitleLine, txtAppendFile, optOS[0], optMode[1], chkClipboard,
                        optSameFile[2], chkDecodeFile, txtDecodeFile, lstDecodeFile, cmdIshView};
    // Links each control to the one before it, 21 calls for 22 entries, and setTabOrder needs the
    // pairs in this running order to build one chain. Of optOS, optMode and optSameFile the array
    // holds just the button that is checked at start: 0, 1 and 2. Changing one of those defaults
    // means changing its entry here as well.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

// Rectangles are left, top, width and height in twips, relative to the parent: the two option
// buttons count from the corner of fraSyori, the rest from the client area. The right-hand column
// ends at one edge, for example 1320 + 3435 and 3780 + 975, both 4755. Controls given an empty
// QString get no caption in this function.
void frmMain::buildPanel(QWidget* c) {
    fraSyori = MakeFrame(c, "fraSyori", {180, 180, 1035, 1035}, QStringLiteral("処理"),
                         QStringLiteral("作成するのか、復元するのかを選択します"));
    optSyori[0] = MakeOptionButton(fraSyori, IndexedName("optSyori", 0), {120, 300, 675, 255}, QStringLiteral("作成"),
                                   QStringLiteral("作成する場合にチェックします"));
    optSyori[1] = MakeOptionButton(fraSyori, IndexedName("optSyori", 1), {120, 600, 675, 255}, QStringLiteral("復元"),
                                   QStringLiteral("復元する場合にチェックします"));
    // The program starts in create mode. The two buttons share fraSyori as parent, so checking one
    // unchecks the other, and restoreMode() needs to look at button 1 alone. The check mark set in
    // buildMenus on the first tool entry must agree with this.
    optSyori[0]->setChecked(true);
    lblInputFile = MakeLabel(c, "lblInputFile", {1380, 120, 2355, 195}, QString());
    txtInputFile = MakeTextBox(c, "txtInputFile", {1320, 360, 3435, 270});
    cmdBrowseFile = MakeButton(c, "cmdBrowseFile", {3780, 60, 975, 315}, QStringLiteral("ﾌｧｲﾙ参照"));
    lblOutputFolder = MakeLabel(c, "lblOutputFolder", {1380, 720, 2355, 195}, QString());
    txtOutputFolder = MakeTextBox(c, "txtOutputFolder", {1320, 960, 3435, 270});
    cmdBrowseFolder = MakeButton(c, "cmdBrowseFolder", {3780, 660, 975, 315}, QStringLiteral("ﾌｫﾙﾀﾞ参照"));
    cmdCmdLine = MakeButton(c, "cmdCmdLine", {1320, 1320, 1035, 315}, QStringLiteral("ｺﾏﾝﾄﾞ確認"),
                            QStringLiteral("設定しているオプションのコマンド文字列を表示します"));
    cmdExcute = MakeButton(c, "cmdExcute", {2520, 1320, 1035, 315}, QString());
    cmdExit = MakeButton(c, "cmdExit", {3720, 1320, 1035, 315}, QStringLiteral("終了"),
                         QStringLiteral("Tsumugiを終了します"));
    lblOption = MakeLabel(c, "lblOption", {240, 1740, 1335, 255}, QString());
    lblOption->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblOption->setLineWidth(1);
    lblOption->setAlignment(Qt::AlignCenter);
}

// These controls fill the space under lblOption. The lowest one, fraMode, ends at 3540 + 495 =
// 4035, just inside the client height of 4170, so anything added below it needs a larger
// kClientHeight.
void frmMain::buildCreateOptions(QWidget* c) {
    chkEscape = MakeCheckBox(c, "chkEscape", {240, 2100, 2055, 195}, QStringLiteral("ｴｽｹｰﾌﾟｼｰｹﾝｽの使用"),
                             QStringLiteral("タイトルにエスケープシーケンスで色を付けることを指定します"));
    chkAppendFile = MakeCheckBox(c, "chkAppendFile", {2520, 2100, 1035, 195}, QStringLiteral("追加出力"),
                                 QStringLiteral("既存ファイルに追加・指定ファイルに作成するときチェックします"));
    cmdAppendFile = MakeButton(c, "cmdAppendFile", {3780, 2040, 975, 315}, QStringLiteral("追加ﾌｧｲﾙ"),
                               QStringLiteral("追加ファイルを参照するダイアログを表示します"));
    lblTitleLine = MakeLabel(c, "lblTitleLine", {240, 2400, 1695, 195}, QStringLiteral("ﾀｲﾄﾙを書き込む行数："));
    txtTitleLine = MakeTextBox(c, "txtTitleLine", {1980, 2340, 375, 270},
                               QStringLiteral("ISHファイルのタイトルを何行ごとに書くのか指定します"));
    txtAppendFile = MakeTextBox(c, "txtAppendFile", {2520, 2340, 2235, 270}, QStringLiteral("追加ファイルを指定します"));
    fraOS = MakeFrame(c, "fraOS", {180, 2700, 4575, 735}, QStringLiteral("対象OS"),
                      QStringLiteral("作成・復元するOSの種類を指定します"));
    // The position of a caption is the index of its button in optOS, so reordering the list also
    // changes which system button 0, the default, stands for.
    const char* osCaptions[6] = {"MS-DOS", "UNIX", "CP/M", "OS-9", "other OS", "all OS"};
    // Fills three columns of two, going down before going right: i / 2 picks the column, 1440
    // apart, and an odd i takes the lower row. For i = 3 the button lands at 120 + 1440 = 1560,
    // top 420, and reads OS-9.
    for (int i = 0; i < 6; ++i) {
        optOS[i] = MakeOptionButton(fraOS, IndexedName("optOS", i),
                                    {120 + (i / 2) * 1440, (i % 2) ? 420 : 180, 975, 255},
                                    QString::fromLatin1(osCaptions[i]));
    }
    optOS[0]->setChecked(true);
    fraMode = MakeFrame(c, "fraMode", {180, 3540, 4575, 495}, QStringLiteral("作成モード"),
                        QStringLiteral("ISHファイルの文字コード体系を指定します"));
    const QString modeCaptions[4] = {QStringLiteral("8ﾋﾞｯﾄJIS"), QStringLiteral("7ﾋﾞｯﾄJIS"),
                                     QStringLiteral("Shift-JIS"), QStringLiteral("non-kana")};
    // A single row with a step of 1080. The last button starts at 120 + 3 × 1080 = 3360 and ends
    // at 4395, inside the frame's width of 4575.
    for (int i = 0; i < 4; ++i)
        optMode[i] =
            MakeOptionButton(fraMode, IndexedName("optMode", i), {120 + i * 1080, 180, 1035, 255}, modeCaptions[i]);
    optMode[1]->setChecked(true);
}

// Laid out below the create-mode controls; start-up moves them up.
void frmMain::buildRestoreOptions(QWidget* c) {
    // Added to the top of each control placed directly on the client area, but not to those inside
    // a frame, which move with it. chkClipboard, for example, starts at 1860 + 2400 = 4260, below
    // the 4170 of the client area and so out of sight until it is moved.
    const int low = kRestoreLayoutOffset;
    chkClipboard = MakeCheckBox(c, "chkClipboard", {2700, 1860 + low, 1875, 195}, QStringLiteral("ｸﾘｯﾌﾟﾎﾞｰﾄﾞから復元"),
                                QStringLiteral("ｸﾘｯﾌﾟﾎﾞｰﾄﾞに ｺﾋﾟｰされているISHﾌｧｲﾙから復元する場合にﾁｪｯｸします"));
    fraSameFile = MakeFrame(c, "fraSameFile", {180, 2100 + low, 2295, 1155}, QStringLiteral("同一名ﾌｧｲﾙがあった場合"),
                            QStringLiteral("復元するﾌｧｲﾙが存在しているときの動作を選択します"));
    optSameFile[0] = MakeOptionButton(fraSameFile, IndexedName("optSameFile", 0), {120, 240, 2115, 255},
                                      QStringLiteral("新しいﾌｧｲﾙは復元する"),
                                      QStringLiteral("存在するﾌｧｲﾙよりも復元するﾌｧｲﾙが新しければ復元します"));
    optSameFile[1] = MakeOptionButton(fraSameFile, IndexedName("optSameFile", 1), {120, 540, 2115, 255},
                                      QStringLiteral("全て復元する"),
                                      QStringLiteral("ISHﾌｧｲﾙから全てのﾌｧｲﾙを無条件で復元します"));
    optSameFile[2] = MakeOptionButton(fraSameFile, IndexedName("optSameFile", 2), {120, 840, 2115, 255},
                                      QStringLiteral("１つずつ問い合わせる"),
                                      QStringLiteral("復元するﾌｧｲﾙが存在するれば、そのつど復元するか確認する"));
    optSameFile[2]->setChecked(true);
    chkDecodeFile = MakeCheckBox(c, "chkDecodeFile", {2700, 2100 + low, 1875, 195}, QStringLiteral("復元ﾌｧｲﾙ指定"),
                                 QStringLiteral("ISHﾌｧｲﾙの中から特定のﾌｧｲﾙのみ復元する場合にﾁｪｯｸします"));
    // Without the offset the lower edge is 2400 + 1935 = 4335, more than the laid-out client
    // height of 4170. UpdateDecodeFilePanel makes the window 300 twips higher while this frame is
    // shown, which gives it the room.
    fraDecodeFile = MakeFrame(c, "fraDecodeFile", {2580, 2400 + low, 2175, 1935}, QStringLiteral("指定ﾌｧｲﾙのみ復元"),
                              QStringLiteral("特定ﾌｧｲﾙのみ復元する場合に指定します"));
    lblDecodeFile = MakeLabel(fraDecodeFile, "lblDecodeFile", {180, 180, 1575, 195},
                              QStringLiteral("（ﾜｲﾙﾄﾞｶｰﾄﾞ指定可）"),
                              QStringLiteral("複数指定するときは、；で区切ってください"));
    txtDecodeFile = MakeTextBox(fraDecodeFile, "txtDecodeFile", {120, 360, 1935, 270},
                                QStringLiteral("F2,Shift+F2,ﾀﾞﾌﾞﾙｸﾘｯｸで、編集ﾀﾞｲｱﾛｸﾞが開きます"));
    // Made directly rather than by a helper, so its name, tooltip and place are set one by one.
    // Extended selection allows several picks with Shift and Ctrl, and lstDecodeFile_Click joins
    // them into one pattern.
    lstDecodeFile = named(new QListWidget(fraDecodeFile), QStringLiteral("lstDecodeFile"));
    lstDecodeFile->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstDecodeFile->setToolTip(QStringLiteral("SHIFTやCTRLで複数選択できます"));
    ui::PlaceTwips(lstDecodeFile, 120, 660, 1935, 1140);
    fraDecodeFile->setVisible(false);  // shown only while chkDecodeFile is checked
    // A screen reader names each box by the label over it, in either mode
    // (txtDecodeFile by its frame's caption).
    lblInputFile->setBuddy(txtInputFile);
    lblOutputFolder->setBuddy(txtOutputFolder);
    lblTitleLine->setBuddy(txtTitleLine);
    // A child of the client area, not of fraDecodeFile, so it stays visible when the selection
    // panel closes. Once moved up it ends at 3360 + 315 = 3675, which still fits the client height
    // of 4170 - 400 = 3770 in restore mode.
    cmdIshView = MakeButton(c, "cmdIshView", {660, 3360 + low, 1335, 315}, QStringLiteral("ISHﾌｧｲﾙ確認"),
                            QStringLiteral("ISHﾌｧｲﾙの中にあるｱｰｶｲﾌﾞﾌｧｲﾙの一覧を表示します"));
}

void frmMain::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    bar->setFont(ui::UiFont());
    // Native menu bars would take the menus out of the window.
    bar->setNativeMenuBar(false);

    // Turns a list of caption and shortcut pairs into actions, stored in the member array by
    // position. A caption of "-" becomes a separator but still uses up an index: in the file menu
    // 2 and 4 are separators, so execute is 3 and exit is 5. The menu handlers receive these
    // positions, so inserting an entry shifts the numbers they must react to.
    auto fill = [this](QMenu* menu, QAction** items, const char* name, int count,
                       const std::initializer_list<std::pair<QString, QKeySequence>>& entries) {
        menu->setFont(ui::UiFont());
        int i = 0;
        for (const auto& [caption, key] : entries) {
            QAction* a = new QAction(this);
            a->setObjectName(IndexedName(name, i));
            if (caption == QLatin1String("-")) {
                a->setSeparator(true);
            } else {
                a->setText(caption);
                // An empty key sequence leaves the entry without a shortcut.
                a->setShortcut(key);
            }
            menu->addAction(a);
            items[i] = a;
            ++i;
        }
        // Checks in debug builds that the list is as long as the caller says. The actions are
        // already stored by then, so the list, the count and the size of the member array have to
        // be changed together.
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
    // The first two entries show the current mode. No QActionGroup ties them together here, so
    // checking one does not uncheck the other, and a click flips the entry's own mark before its
    // handler runs.
    mnuToolSelection[0]->setCheckable(true);
    mnuToolSelection[1]->setCheckable(true);
    mnuToolSelection[0]->setChecked(true);
    mnuHelp = named(bar->addMenu(QStringLiteral("ヘルプ(&H)")), QStringLiteral("mnuHelp"));
    fill(mnuHelp, mnuHelpSelection, "mnuHelpSelection", 3,
         {{QStringLiteral("Tsumugiのヘルプについて(&M)"), QKeySequence()},
          {QStringLiteral("-"), QKeySequence()},
          {QStringLiteral("バージョン情報(&A)"), QKeySequence()}});
}

// Every lambda has the window as context object, so Qt drops the connection when the window is
// destroyed. Handlers without a signal here, such as those for losing focus, keys and double
// clicks, depend on the event filter installed at the end.
void frmMain::connectEvents() {
    for (int i = 0; i < 2; ++i)
        ui::OnOptionClick(optSyori[i], [this, i] { optSyori_Click(i); });
    // toggled, unlike clicked, is also emitted when code changes the box. uncheckClipboard() and
    // closeDecodeFilePanel() therefore run the same handlers as a click by the user, but setting a
    // state the box already has runs nothing.
    connect(chkAppendFile, &QCheckBox::toggled, this, [this] { chkAppendFile_Click(); });
    connect(chkClipboard, &QCheckBox::toggled, this, [this] { chkClipboard_Click(); });
    connect(chkDecodeFile, &QCheckBox::toggled, this, [this] { chkDecodeFile_Click(); });
    // textChanged also reports changes made by setText, so showInput() and setInputText() reach
    // this handler too, provided that the text really differs.
    connect(txtInputFile, &QLineEdit::textChanged, this, [this] { txtInputFile_Change(); });

    connect(cmdBrowseFile, &QPushButton::clicked, this, [this] { cmdBrowseFile_Click(); });
    connect(cmdBrowseFolder, &QPushButton::clicked, this, [this] { cmdBrowseFolder_Click(); });
    connect(cmdAppendFile, &QPushButton::clicked, this, [this] { cmdAppendFile_Click(); });
    connect(cmdCmdLine, &QPushButton::clicked, this, [this] { cmdCmdLine_Click(); });
    connect(cmdExcute, &QPushButton::clicked, this, [this] { cmdExcute_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
    connect(cmdIshView, &QPushButton::clicked, this, [this] { cmdIshView_Click(); });
    connect(lstDecodeFile, &QListWidget::itemSelectionChanged, this, [this] { lstDecodeFile_Click(); });

    // The index is captured by value, so each action keeps its own number. Separators are
    // connected as well, which keeps the loop simple, and the user cannot trigger them.
    for (short i = 0; i < 6; ++i)
        connect(mnuFileSelection[i], &QAction::triggered, this, [this, i] { mnuFileSelection_Click(i); });
    // triggered is not emitted by setChecked, so code may update the mode marks without starting a
    // mode switch again.
    for (short i = 0; i < 4; ++i)
        connect(mnuToolSelection[i], &QAction::triggered, this, [this, i] { mnuToolSelection_Click(i); });
    for (short i = 0; i < 3; ++i)
        connect(mnuHelpSelection[i], &QAction::triggered, this, [this, i] { mnuHelpSelection_Click(i); });

    // The filter lets frmMain::eventFilter see the events of these boxes before the boxes handle
    // them. A new text box needs an entry both here and in the loop in buildControls.
    for (QLineEdit* box : {txtInputFile, txtOutputFolder, txtTitleLine, txtAppendFile, txtDecodeFile}) {
        box->installEventFilter(this);
        ui::SelectAllOnFocus(box);
    }
}

