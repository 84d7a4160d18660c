#pragma once
// Qt's own texts (message-box and dialog buttons, file dialogs, context menus) in Korean,
// whatever the system's locale: every window of the suite speaks Korean.

class QCoreApplication;

// Loads Qt's Korean catalogue (qtbase_ko.qm, Debian's qt6-translations-l10n) from Qt's
// translations folder into `app`. False when it is not installed; Qt's texts then stay English.
bool InstallKoreanQtTranslations(QCoreApplication& app);
