#pragma once
// Qt's own texts (message-box and dialog buttons, file dialogs, context menus) in Korean,
// whatever the system's locale: every window of the suite speaks Korean.

class QCoreApplication;
class QTranslator;

// Loads Qt's Korean catalogue (qtbase_ko.qm, Debian's qt6-translations-l10n) from Qt's
// translations folder into `app`, which owns the translator returned. Null when the catalogue
// is not installed; Qt's texts then stay English.
QTranslator* InstallKoreanQtTranslations(QCoreApplication& app);
