/*
 * Rebuilds the command line's argument text from the raw bytes kept by keepRawArguments, or from
 * Qt's decoded list. The raw arguments must be handed over before argumentText is called to have
 * an effect on it.
 */
#include "platform/ProcessArguments.h"

#include <QCoreApplication>

#include "platform/AnsiCodec.h"

namespace platform {

namespace {
ProcessArguments* gInstalled = nullptr;
QList<QByteArray> gRaw;
// Tells "kept, but no arguments" from "never kept"; an empty gRaw alone could mean either.
bool gHaveRaw = false;
}

QString JoinArguments(const QStringList& arguments) {
    QStringList parts;
    parts.reserve(arguments.size());
    for (const QString& a : arguments) {
        // The arguments a and b c become a "b c".
        if (a.contains(QLatin1Char(' ')))
            parts << QLatin1Char('"') + a + QLatin1Char('"');
        else
            parts << a;
    }
    return parts.join(QLatin1Char(' '));
}

void keepRawArguments(int argc, char** argv) {
    gRaw.clear();
    for (int i = 1; i < argc; ++i) gRaw << QByteArray(argv[i]);
    gHaveRaw = true;
}

QString ProcessArguments::argumentText() const {
    QStringList args;
    if (gHaveRaw) {
        const AnsiCodePage codePage = AnsiCodePage::system();
        for (const QByteArray& a : gRaw) args << codePage.toUnicodeKeepingBytes(a);
    } else {
        args = QCoreApplication::arguments();
        // removeFirst needs a non-empty list, and Qt's is empty without an application object.
        if (!args.isEmpty()) args.removeFirst();
    }
    return JoinArguments(args);
}

ProcessArguments& processArguments() {
    static ProcessArguments real;
    return gInstalled ? *gInstalled : real;
}

void setProcessArguments(ProcessArguments* replacement) { gInstalled = replacement; }

}  // namespace platform
