#include "platform/ProcessArguments.h"

#include <QCoreApplication>

namespace platform {

namespace {
ProcessArguments* gInstalled = nullptr;
}

QString JoinArguments(const QStringList& arguments) {
    QStringList parts;
    parts.reserve(arguments.size());
    for (const QString& a : arguments) {
        if (a.contains(QLatin1Char(' ')))
            parts << QLatin1Char('"') + a + QLatin1Char('"');
        else
            parts << a;
    }
    return parts.join(QLatin1Char(' '));
}

QString ProcessArguments::argumentText() const {
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty()) args.removeFirst();
    return JoinArguments(args);
}

ProcessArguments& processArguments() {
    static ProcessArguments real;
    return gInstalled ? *gInstalled : real;
}

void setProcessArguments(ProcessArguments* replacement) { gInstalled = replacement; }

}  // namespace platform
