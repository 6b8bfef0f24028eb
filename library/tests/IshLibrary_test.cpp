// The binding by name: missing library, missing function, strings in the code
// page, and the library's question.
#include <gtest/gtest.h>

#include "platform/Globals.h"
#include "library/IshLibrary.h"
#include "platform/testing/QtPrinters.h"
#include "platform/PlatformError.h"
#include "platform/testing/ScriptedMessageBoxes.h"

using library::DynamicIshApi;
using platform::PlatformError;

namespace {

// Runs the call and hands back a copy of the error it raised. If nothing is raised the test is
// marked as failed and goes on with an error numbered 0, which matches no expected number.
template <typename F>
PlatformError RaisedBy(F call) {
    try {
        call();
    } catch (const PlatformError& e) {
        return e;
    }
    ADD_FAILURE() << "nothing raised";
    return PlatformError(0, QStringLiteral("-"));
}

TEST(IshBinding, MissingLibraryRaises53AtEveryCall) {
    // Construction isn't wrapped in RaisedBy: a missing library must show at the calls, not here.
    DynamicIshApi api(QStringLiteral("libish32-not-installed.so"));
    QString buffer(16, QLatin1Char(' '));
    const PlatformError errors[] = {
        RaisedBy([&] { api.IshGetVersion(); }),
        RaisedBy([&] { api.IshGetRunning(); }),
        RaisedBy([&] { api.Ish(1, QStringLiteral("a /n")); }),
        RaisedBy([&] { api.IshFileList(QStringLiteral("/x"), buffer, 15); }),
    };
    for (const PlatformError& e : errors) {
        EXPECT_EQ(e.number(), 53);
        EXPECT_EQ(e.description(), QStringLiteral("ファイルが見つかりません。: libish32-not-installed.so"));
    }
    // The failed list call must leave the caller's buffer as it was, all 16 blanks.
    EXPECT_EQ(buffer, QString(16, QLatin1Char(' ')));
}

TEST(IshBinding, MissingFunctionRaises453WhileTheOthersAnswer) {
    DynamicIshApi api(QStringLiteral(ISH_WITHOUT_ISH_PATH));
    // Asked before the failing call and again after it with another function, so the missing entry
    // is shown to spoil neither the loading nor later lookups.
    EXPECT_EQ(api.IshGetVersion(), 37);
    const PlatformError e = RaisedBy([&] { api.Ish(7, QStringLiteral("a /n")); });
    EXPECT_EQ(e.number(), 453);
    EXPECT_EQ(e.description(), QStringLiteral("DLL エントリ ポイント Ish が ") +
                                   QStringLiteral(ISH_WITHOUT_ISH_PATH) +
                                   QStringLiteral(" に見つかりません。"));
    EXPECT_EQ(api.IshGetRunning(), 0);  // the library stays usable
}

TEST(IshBinding, StringsCrossInTheCodePageAndTheWholeBufferComesBack) {
    const QString path = QStringLiteral("/d/表示.txt");  // 4 + 4 + 4 bytes in CP932, 14 in UTF-8
    struct Row { const char* codePage; QString written; };
    // The test library answers with the byte count of the path it received, a colon and the path:
    // 3 + 4 + 4 = 11 bytes in CP932, 3 + 6 + 4 = 13 in UTF-8.
    const Row rows[] = {
        {"CP932", QStringLiteral("11:/d/表示.txt")},
        {"UTF-8", QStringLiteral("13:/d/表示.txt")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.codePage);
        DynamicIshApi api(QStringLiteral(ISH_WITHOUT_ISH_PATH), platform::AnsiCodePage(r.codePage));
        QString buffer(1024, QLatin1Char(' '));
        EXPECT_EQ(api.IshFileList(path, buffer, 1023), 0);
        // The library's text, its NUL, then the blanks it left: 1024 bytes in all.
        const QString rest(1024 - platform::AnsiCodePage(r.codePage).byteLength(r.written) - 1,
                           QLatin1Char(' '));
        // The blanks are counted in bytes, not characters. In CP932 the text takes 14 bytes, which
        // leaves 1024 - 14 - 1 = 1009 blanks; in UTF-8 it takes 16, which leaves 1007. The string
        // is thus shorter than 1024 characters.
        EXPECT_EQ(buffer, r.written + QChar(u'\0') + rest);
    }
}

TEST(IshBinding, ListBufferNeverShorterThanTheLengthGiven) {
    DynamicIshApi api(QStringLiteral(ISH_WITHOUT_ISH_PATH));
    QString buffer;  // shorter than the length: the library still has room
    EXPECT_EQ(api.IshFileList(QStringLiteral("/abc"), buffer, 32), 0);
    EXPECT_TRUE(buffer.startsWith(QStringLiteral("4:/abc") + QChar(u'\0')));
    // The empty string has grown to the length given, 32, with the text and its NUL at the front.
    EXPECT_EQ(buffer.size(), 32);
}

TEST(IshBinding, LibraryQuestionIsAYesNoBoxWithNoAsDefault) {
    gAppName = QStringLiteral("Tsumugi");
    platform::testing::ScriptedMessageBoxes boxes;
    platform::testing::RecordingCursor pointer;
    // Starts as true so that the check below also fails if the hook never runs.
    bool waitingDuringBox = true;
    boxes.onShow = [&](const platform::MessageRequest&) { waitingDuringBox = pointer.waiting(); };
    // Only one answer is queued; the second question finds none and falls back to the default
    // button, No, which the library receives as 0.
    boxes.answer(platform::MsgResult::Yes);
    EXPECT_EQ(library::AskLibraryQuestion(QStringLiteral("/o/a.ish を置き換えますか？")), 1);
    EXPECT_EQ(library::AskLibraryQuestion(QStringLiteral("second")), 0);  // unanswered: the default
    ASSERT_EQ(boxes.shown().size(), 2);
    const platform::MessageRequest& first = boxes.shown()[0];
    EXPECT_EQ(first.text, QStringLiteral("/o/a.ish を置き換えますか？"));
    EXPECT_EQ(first.title, QStringLiteral("Tsumugi 確認"));
    EXPECT_EQ(first.icon, platform::MsgIcon::Question);
    EXPECT_EQ(first.buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(first.defaultButton, platform::MsgResult::No);
    // The question also passes through the global message text, which keeps the latest one.
    EXPECT_EQ(gMsg, QStringLiteral("second"));
    // The box gets the normal pointer; the wait goes on after it.
    EXPECT_FALSE(waitingDuringBox);
    EXPECT_TRUE(pointer.waiting());
}

TEST(IshBinding, RealLibraryIsFoundByTheOrdinarySearch) {
    // The default binding: "libish32.so.0" through this program's RUNPATH.
    EXPECT_EQ(::IshGetVersion(), 37);
}

}  // namespace
