/*
 * Runs the ISH library's calls for the windows and turns their results into message boxes.
 * RunIshCommand passes the command through RunLongCall, then sorts the result into cancelled,
 * failed or done; GetIshFileList uses the same route but leaves the result to its caller.
 * CheckIshLibrary tests version and availability, and MakeFolderPath creates missing folders level
 * by level. Messages are built in the shared gMsg, which the library's question box also
 * overwrites during a call, so result texts are composed only after the call returns.
 */
#include "library/IshRun.h"

#include "library/IshErrorText.h"
#include "library/IshLibrary.h"
#include "paths/basTsumugi.h"
#include "platform/Cursor.h"
#include "platform/FileSystem.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/PlatformError.h"

using platform::MsgIcon;
using platform::MsgResult;
using platform::PlatformError;

namespace library {

namespace {

using platform::kCrLf;

// Hundredths as "0.00", in whole numbers so no rounding can creep in.
QString VersionText(short hundredths) {
    // Widened to int first, so that negating -32768 cannot overflow. 36 gives "0.36" and -5 gives
    // "-0.05"; the sign is written apart because -5 / 100 is 0 and would lose it.
    const int v = hundredths;
    const int magnitude = v < 0 ? -v : v;
    return (v < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) +
           QLatin1Char('.') + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

}  // namespace

// A plain file of that name counts as well, so true means the name is taken, not that a folder is
// there.
bool FolderTest(const QString& path) {
    return platform::fileSystem().folderExists(path) || platform::fileSystem().fileExists(path);
}

QString LibraryHead() { return gAppName + QStringLiteral(" Ver") + gAppVersion + kCrLf + kCrLf; }

QString AccessFailureText(const PlatformError& e) {
    return QStringLiteral("ISH32.DLL へのアクセスに失敗しました。") + kCrLf +
           QStringLiteral("ISH32.DLL が SYSTEMフォルダに存在しているかを確認してください。") + kCrLf +
           kCrLf + platform::trappedErrorLine(e);
}

void ReportAccessFailure(const PlatformError& e) {
    gMsg = LibraryHead() + AccessFailureText(e);
    platform::showMessage(gMsg, MsgIcon::Error, gAppName + QStringLiteral(" 実行時エラー"));
}

bool CheckIshLibrary() {
    try {
        // The first call into the library may be this one, so a failed load or a missing function
        // surfaces here as a PlatformError and ends in the catch below.
        const short v = IshGetVersion();
        // Versions 36 and 37 pass without a question. Any other needs an explicit Yes, No being
        // the default, and then still has to pass the running test.
        if (v < 36 || v > 37) {
            gMsg = LibraryHead() + QStringLiteral("ISH32.DLLのバージョンがちがいます。") + kCrLf + kCrLf +
                   QStringLiteral("・現在の「") + gAppName +
                   QStringLiteral("」が対応しているバージョンは ") + VersionText(36) +
                   QStringLiteral("～") + VersionText(37) + QStringLiteral("です。") + kCrLf +
                   QStringLiteral("・インストールされている「ISH32.DLL」のバージョンは ") +
                   VersionText(v) + QStringLiteral("です。") + kCrLf + kCrLf +
                   QStringLiteral("処理結果に責任は持てませんが、実行しますか？");
            if (platform::askYesNo(gMsg, gAppName + QStringLiteral(" ISH32.DLLのバージョン不一致"),
                                   MsgResult::No) != MsgResult::Yes) {
                return false;
            }
        }
        if (IshGetRunning() != 0) {
            gMsg = LibraryHead() + QStringLiteral("現在ISH32.DLLは、他で使用中です。");
            platform::showMessage(gMsg, MsgIcon::Error, gAppName + QStringLiteral(" 実行時エラー"));
            return false;
        }
        return true;
    } catch (const PlatformError& e) {
        ReportAccessFailure(e);
        return false;
    }
}

// Returns text to append to the success message, or an empty string when no set is waiting. The
// list holds pointers into notes, which must outlive the loops.
QString PendingSetsText(const QList<VolumeNote>& notes) {
    // the last word on each file: kept with some missing, or made
    QList<const VolumeNote*> last;
    // A later note on a path replaces the earlier one and moves to the end. Stepping i back after
    // a removal keeps the next entry from being skipped; it reaches -1 for a moment, so the index
    // must be signed.
    for (const VolumeNote& n : notes) {
        for (qsizetype i = 0; i < last.size(); ++i)
            if (last[i]->path == n.path) last.removeAt(i--);
        last.append(&n);
    }
    QString lines;
    for (const VolumeNote* n : last) {
        // The last note names no missing volume, so the file was made and there is nothing to
        // tell.
        if (n->missing.isEmpty()) continue;
        QStringList kept, missing;
        // Splits 1 to volumes into two lists: with 3 volumes and 3 missing, kept is "1, 2" and
        // missing is "3".
        for (unsigned v = 1; v <= n->volumes; ++v)
            (n->missing.contains(v) ? missing : kept).append(QString::number(v));
        // Only the file name is shown. Without a slash lastIndexOf gives -1, and mid(0) keeps the
        // whole path.
        lines += kCrLf + n->path.mid(n->path.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral(": 全") +
                 QString::number(n->volumes) + QStringLiteral("巻のうち第") + kept.join(QStringLiteral(", ")) +
                 QStringLiteral("巻を保存しました。第") + missing.join(QStringLiteral(", ")) +
                 QStringLiteral("巻がまだありません");
    }
    if (lines.isEmpty()) return {};
    return kCrLf + kCrLf + QStringLiteral("分割されたファイルで、まだそろっていない巻があります。") + lines + kCrLf +
           QStringLiteral("残りの巻を含むファイルを復元すると、ファイルが作成されます。");
}

void ReportCancelled(CallJob job) {
    switch (job) {
    case CallJob::Create:
    case CallJob::Restore:
        gMsg = LibraryHead() +
               (job == CallJob::Create ? QStringLiteral("ＩＳＨファイルの作成") : QStringLiteral("ＩＳＨファイルから復元")) +
               QStringLiteral("を中止しました。") + kCrLf + QStringLiteral("ファイルは実行前のままです。");
        break;
    case CallJob::List:
        gMsg = LibraryHead() + QStringLiteral("ISHファイルの確認を中止しました。");
        break;
    }
    platform::showMessage(gMsg, MsgIcon::Information, gAppName + QStringLiteral(" 中止"));
}

bool RunIshCommand(RunWindow& window, const QString& line, const QString& folder,
                   const std::optional<RunShown>& shown) {
    try {
        // Without shown, the job comes from the window's mode and no file is named.
        const RunShown what = shown.value_or(RunShown{window.createMode() ? CallJob::Create : CallJob::Restore, {}});
        // Read before the long call, because the lambda may run on the call's own thread while the
        // window belongs to this one.
        const quint32 handle = window.handle();
        short r;
        // a run that tells its own success tells the sets it left waiting too
        if (!folder.isEmpty()) ishApi().takeVolumeNotes();
        {
            // The inner scope ends the wait pointer before any of the message boxes below opens.
            platform::WaitCursor wait;
            r = RunLongCall(what.job, what.file, [&] { return Ish(handle, line); });
        }
        // Before the table: a stop is the user's choice, not a failure with a code.
        if (r == kIshCancelled) {
            // The cancel code 0x8100 would give index 251, outside the 51 slots, and so raise an
            // error if it reached the table lookup.
            ReportCancelled(what.job);
            return false;
        }
        const QString prefix = LibraryHead() + (window.createMode()
                                                    ? QStringLiteral("ＩＳＨファイルの作成")
                                                    : QStringLiteral("ＩＳＨファイルから復元"));
        if (r != 0) {
            gMsg = prefix + QStringLiteral("が正常に終了していません。") + kCrLf;
            // Codes 0x8005 to 0x8011 (-32763 to -32751), slots 0 to 12, are warnings; the later
            // slots are errors. Both count as a failed run.
            const bool warning = r < -32750;
            // The slot of the code, in 16-bit arithmetic: codes of 5 and up overflow.
            const int index = r + 32763;
            // Code 5 gives 32768 and overflows; codes 1 to 4 pass this test but fail the slot test
            // next. Both throws land in this function's own catch, which reports them with the
            // access failure text.
            if (index > 32767) throw PlatformError(platform::errnum::Overflow, QString());
            if (index < 0 || index >= kIshErrorTextCount)
                throw PlatformError(platform::errnum::SubscriptOutOfRange, QString());
            // The cast to quint16 makes -32763 appear as 8005, not as a negative number.
            gMsg += QStringLiteral("ISH32.DLL ") +
                    (warning ? QStringLiteral("Warning") : QStringLiteral("Error")) + kCrLf +
                    kCrLf + QStringLiteral("CODE=") +
                    QStringLiteral("%1").arg(static_cast<quint16>(r), 4, 16, QLatin1Char('0')).toUpper() +
                    QStringLiteral(" : ") + gIshErrorText[index];
            platform::showMessage(gMsg, warning ? MsgIcon::Warning : MsgIcon::Error,
                                  gAppName + QStringLiteral(" Error Or Warning"));
            return false;
        }
        // An empty folder means a silent success: no message, but runSucceeded is still called.
        if (!folder.isEmpty()) {
            gMsg = prefix + QStringLiteral("が正常に終了しました。") + kCrLf +
                   QStringLiteral("下記のフォルダを確認してください。") + kCrLf + kCrLf + folder +
                   PendingSetsText(ishApi().takeVolumeNotes());
            platform::showMessage(gMsg, MsgIcon::Information, gAppName + QStringLiteral(" 正常終了"));
        }
        window.runSucceeded();
        return true;
    } catch (const PlatformError& e) {
        platform::cursor().showDefault();
        gMsg = AccessFailureText(e);
        platform::showMessage(gMsg, MsgIcon::Error, QStringLiteral("実行時エラー"));
        return false;
    }
}

// Returns the library's code untouched, a cancel included, and lets PlatformError pass to the
// caller, which must handle both.
short GetIshFileList(const QString& path, QString& list) {
    // The blanks set the size of the buffer the library writes into; the length passed is 1023,
    // one less than its 1024 characters.
    list = QString(1024, QLatin1Char(' '));
    platform::WaitCursor wait;  // the default pointer again also when the call raises
    return RunLongCall(CallJob::List, path, [&] { return IshFileList(path, list, 1023); });
}

bool MakeFolderPath(const QString& path) {
    const QChar sep = paths::PathSeparator();
    QString full = path;
    // The closing separator makes the last level end like the others, so indexOf in the loop finds
    // one each time. An empty path becomes a lone separator, and the loop makes nothing and
    // returns true.
    if (!full.endsWith(sep)) full += sep;
    // Positions count from 1. The root stands where a drive root would: it is
    // neither tested nor made.
    qsizetype start = full.size() > 1 && full.startsWith(sep) ? 2 : 1;
    QString level;
    try {
        while (start < full.size()) {
            // With "/" as separator, "/a/b" becomes "/a/b/": start 2 gives p 3 and level "/a",
            // start 4 gives p 5 and level "/a/b", and start 6 ends the loop. Parents thus come
            // before their children.
            const qsizetype p = full.indexOf(sep, start - 1) + 1;
            level = full.left(p - 1);
            if (!FolderTest(level)) platform::fileSystem().makeFolder(level);
            start = p + 1;
        }
        return true;
    } catch (const PlatformError& e) {
        // level still holds the folder that failed. Folders made before it are left in place.
        gMsg = QStringLiteral("新しいフォルダ ") + level + QStringLiteral("の作成に失敗しました。") +
               kCrLf + kCrLf + platform::trappedErrorLine(e);
        platform::showMessage(gMsg, MsgIcon::Error, QStringLiteral("フォルダ作成エラー"));
        return false;
    }
}

}  // namespace library
