#pragma once
// Qt's own texts (the buttons of message boxes, the file and folder choosers)
// in the language of the locale, from the translations Qt is installed with.
#include <QLocale>

class QTranslator;

namespace platform {

// Installs Qt's translation for `locale` into the application, which owns it;
// nullptr when Qt has none for its language (English, or qt6-translations-l10n
// missing), and Qt's texts stay English. Needs the application object.
QTranslator* installQtTranslations(const QLocale& locale = QLocale::system());

}  // namespace platform
