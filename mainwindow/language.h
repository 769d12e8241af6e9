#pragma once

#include <QStringList>

namespace fw {

// The languages the window speaks: its own Japanese, and English for everybody else until
// their language has a translation of its own.
enum class WindowLanguage { Japanese, English };

// The window's language for the desktop's languages in order of preference (as
// QLocale::uiLanguages() gives them: "ja-JP", "en-US", ...): Japanese where Japanese comes
// first, and where no language is set (the C or POSIX locale); English for any other.
WindowLanguage windowLanguageFor(const QStringList& uiLanguages);

// Installs the translations of the desktop's language (QLocale::system()): the program's own
// texts and Qt's (the buttons of message boxes, the file dialogs). Once per run, after the
// application object is made and before any window.
WindowLanguage installWindowLanguage();

} // namespace fw
