#pragma once
// The argument text of the process's command line: the arguments after the
// program's own, joined with one blank; an argument that holds a blank is put
// in double quotes.
#include <QString>
#include <QStringList>

namespace platform {

QString JoinArguments(const QStringList& arguments);

class ProcessArguments {
public:
    virtual ~ProcessArguments() = default;
    // The real one: QCoreApplication::arguments() without the program.
    virtual QString argumentText() const;
};

// The arguments as the process got them, after the toolkit took its own
// out (main() hands them over): a name the locale cannot hold keeps its
// bytes (AnsiCodePage::toUnicodeKeepingBytes). Without them the toolkit's
// decoded arguments are read.
void keepRawArguments(int argc, char** argv);

ProcessArguments& processArguments();
void setProcessArguments(ProcessArguments* replacement);  // not owned; nullptr = the real one

}  // namespace platform
