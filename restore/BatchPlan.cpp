/*
 * Splits the passed text into paths, gives each path a job, and writes that plan out twice: as
 * lines for the user's question and as command lines for the library. The plan is a plain value
 * that both writers read, so what is shown and what is run agree. Nothing here touches a file
 * itself; reading and path conversion come in through the callbacks.
 */
#include "restore/BatchPlan.h"

#include "paths/basTsumugi.h"

namespace restore {

QStringList SplitPassedFiles(const QString& text) {
    QStringList paths;
    qsizetype start = 0;
    for (;;) {
        const qsizetype nul = text.indexOf(QChar(u'\0'), start);
        if (nul < 0) break;
        paths << text.mid(start, nul - start);
        start = nul + 1;
    }
    return paths;
}

PassedFilePlan PlanPassedFiles(const QStringList& paths,
                               const std::function<bool(const QString&)>& holdsIsh,
                               const std::function<QString(const QString&)>& shortPath) {
    PassedFilePlan plan;
    if (!paths.isEmpty()) {
        plan.folder = GetFolderPart(paths.first());
        // The folder goes into the command line without quotes, so one with a blank is replaced by
        // its short form. The plain form stays in plan.folder for display and for the target.
        plan.commandFolder =
            plan.folder.contains(QLatin1Char(' ')) ? shortPath(plan.folder) : plan.folder;
    }
    bool created = false;
    for (const QString& path : paths) {
        PassedFile file;
        file.path = path;
        // For an ISH file followed by two plain ones the jobs are Restore, Create, Append:
        // restoring leaves `created` untouched.
        if (holdsIsh(path)) {
            file.job = PassedJob::Restore;
        } else if (created) {
            file.job = PassedJob::Append;
        } else {
            file.job = PassedJob::Create;
            created = true;
            // Where the library puts it: the batch folder when there is one
            // (" /f=" is given), else next to the file itself.
            const QString base = GetPathWithoutExtension(GetFileNamePart(path));
            // The parts are joined without a separator, so the folder has to carry its trailing
            // slash: "/d/" and "a.txt" give "/d/a.ish".
            plan.target = (plan.folder.isEmpty() ? GetFolderPart(path) : plan.folder) + base +
                          QStringLiteral(".ish");
        }
        plan.files << file;
    }
    return plan;
}

QString PassedFilePlanLines(const PassedFilePlan& plan) {
    QString lines;
    for (int i = 0; i < plan.files.size(); ++i) {
        const PassedFile& f = plan.files[i];
        lines += QStringLiteral("\r\n(") + QString::number(i + 1) + QStringLiteral(") ") +
                 GetFileNamePart(f.path) + QLatin1Char('\t');
        switch (f.job) {
        case PassedJob::Restore: lines += QStringLiteral("ISHから復元"); break;
        case PassedJob::Create:
            lines += QStringLiteral("ISH作成(") + GetFileNamePart(plan.target) + QLatin1Char(')');
            break;
        case PassedJob::Append: lines += QStringLiteral("ISH追加"); break;
        }
    }
    return lines;
}

QString PassedFileCommandLine(const PassedFilePlan& plan, int index,
                              const std::function<QString(const QString&)>& commandPath,
                              const PassedFileSwitches& switches) {
    const PassedFile& f = plan.files.at(index);
    QString line = commandPath(f.path);
    if (!plan.commandFolder.isEmpty()) line += QStringLiteral(" /f=") + plan.commandFolder;
    if (f.job == PassedJob::Restore) {
        line += switches.sameFileAsk;
    } else {
        line += QStringLiteral(" /n") + switches.osMsDos + switches.code7Bit;
        // With commandFolder "/d/", the switches named in the header and paths written unchanged,
        // appending /d/b.txt gives "/d/b.txt /f=/d/ /n /m /s7 /YA /d/a.ish".
        if (f.job == PassedJob::Append) line += QStringLiteral(" /YA ") + commandPath(plan.target);
    }
    return line;
}

}  // namespace restore
