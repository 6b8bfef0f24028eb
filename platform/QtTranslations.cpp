/*
 * Loads Qt's own translation for a locale, such as qtbase_de.qm for German, and installs it in the
 * application.
 */
#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace platform {

QTranslator* installQtTranslations(const QLocale& locale) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // Deleted at once, or a translator that failed would stay with the application until its
        // end.
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace platform
