/*
 * Carries a batch of passed files from raw text to finished runs. The text is split into paths,
 * and the whole batch is turned away if one of them is a special file or a name that was damaged
 * and cannot be found. The rest is planned by asking the list cache whether each file holds ISH
 * data, and the plan is put to the user as one question. Only after a Yes are the commands run, in
 * plan order, up to the first that fails. Messages are built in the global gMsg before they are
 * shown.
 */
#include "restore/BatchRunner.h"

#include "library/CommandBuilder.h"
#include "library/IshLibrary.h"
#include "library/IshRun.h"
#include "library/LongCall.h"
#include "paths/basTsumugi.h"
#include "platform/AnsiCodec.h"
#include "platform/FileSystem.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/PlatformError.h"
#include "restore/ListCache.h"

using platform::MsgIcon;
using platform::MsgResult;

namespace restore {

using platform::kCrLf;

void BatchRunner::ProcessPassedFiles(int count, const QString& text) {
    QStringList paths = SplitPassedFiles(text);
    // The count can only shorten the list: 2 with three paths keeps the first two, 5 keeps all
    // three. A negative count becomes 0, which leaves nothing to do.
    if (count < paths.size()) paths = paths.mid(0, std::max(count, 0));
    if (paths.isEmpty()) return;

    // A pipe, a device or a socket is nothing to plan a job for: reading it
    // may never end. The batch names them and does nothing.
    QString special;
    for (int i = 0; i < paths.size(); ++i)
        if (platform::fileSystem().isSpecialFile(paths[i]))
            special += kCrLf + QStringLiteral("(") + QString::number(i + 1) + QStringLiteral(") ") + paths[i];
    if (!special.isEmpty()) {
        gMsg = library::LibraryHead() +
               QStringLiteral("引き渡されたファイルに、通常のファイルでないもの（パイプ、デバイス、ソケット）があります。") +
               kCrLf + QStringLiteral("何も処理しませんでした。") + kCrLf + special;
        platform::showMessage(gMsg, MsgIcon::Warning, gAppName + QStringLiteral(" ドラッグファイルの処理"));
        return;
    }

    // A name that lost characters on its way here (a drop from a program that
    // could not read it) names no file: say so, and attempt nothing.
    QString lost;
    for (int i = 0; i < paths.size(); ++i)
        if (paths[i].contains(QChar::ReplacementCharacter) && !platform::fileSystem().entryExists(paths[i]))
            lost += kCrLf + QStringLiteral("(") + QString::number(i + 1) + QStringLiteral(") ") + paths[i];
    if (!lost.isEmpty()) {
        gMsg = library::LibraryHead() +
               QStringLiteral("引き渡されたファイルの名前に、この環境の文字コードで表せない文字があり、ファイルが見つかりません。") +
               kCrLf + QStringLiteral("何も処理しませんでした。") + kCrLf + lost;
        platform::showMessage(gMsg, MsgIcon::Warning, gAppName + QStringLiteral(" ドラッグファイルの処理"));
        return;
    }

    PassedFilePlan plan;
    // The callback can answer only yes or no, so a cancelled listing leaves the planning by this
    // exception. Unwinding ends the call series before the handler reports anything.
    struct PlanStopped {};
    try {
        // One run to the progress window, however many texts it lists.
        library::CallSeries series;
        plan = PlanPassedFiles(
            paths,
            [this](const QString& path) {
                QString list;
                // Keeping the list spares the selection panel a second read of an unchanged file.
                // Result 0 means ISH data; another result, apart from a cancel, counts as none, so
                // the file is planned for create or append.
                const short r = lists_.Fetch(path, list, true);
                if (r == library::kIshCancelled) throw PlanStopped{};
                return r == 0;
            },
            [](const QString& p) { return GetShortPath(p); });
    } catch (const PlanStopped&) {
        library::ReportCancelled(library::CallJob::List);
        return;
    } catch (const platform::PlatformError& e) {
        library::ReportAccessFailure(e);
        return;
    }

    gMsg = library::LibraryHead() + QStringLiteral("引き渡されたファイルに以下の処理を行います。") + kCrLf +
           PassedFilePlanLines(plan);
    platform::MessageRequest question;
    question.text = gMsg;
    question.title = gAppName + QStringLiteral(" ドラッグファイルの処理");
    question.icon = MsgIcon::Question;
    question.buttons = platform::MsgButtons::YesNo;
    question.defaultButton = MsgResult::Yes;
    question.systemModal = true;
    // Closing the question without a Yes ends the batch here, before a command has run.
    if (platform::messageBoxes().show(question) != MsgResult::Yes) return;

    if (!library::CheckIshLibrary()) return;

    // The same conversion serves the file and the append target, so both are written in the system
    // code page's form.
    const auto commandPath = [](const QString& p) {
        return library::CommandPath(p, platform::AnsiCodePage::system());
    };
    library::ishApi().takeVolumeNotes();  // from before: not this batch's
    // The order must stay that of the plan: appends need the ISH file that the earlier create
    // makes. A failed run ends the batch without the closing message, and what earlier runs
    // produced stays in place.
    for (int j = 0; j < plan.files.size(); ++j) {
        const QString line = PassedFileCommandLine(plan, j, commandPath, switches_);
        const PassedFile& f = plan.files[j];
        // An append is shown to the user as a create job, since only restores are told apart here.
        const library::RunShown shown{
            f.job == PassedJob::Restore ? library::CallJob::Restore : library::CallJob::Create, f.path};
        if (!library::RunIshCommand(window_, line, QString(), shown)) return;
    }

    // The notes were emptied before the loop, so those taken now come from this batch's runs
    // alone.
    gMsg = library::LibraryHead() + QStringLiteral("処理が正常に終了しました。") + kCrLf +
           QStringLiteral("下記のフォルダを確認してください。") + kCrLf + kCrLf + plan.folder +
           library::PendingSetsText(library::ishApi().takeVolumeNotes());
    platform::showMessage(gMsg, MsgIcon::Information, gAppName + QStringLiteral(" 正常終了"));
}

}  // namespace restore
