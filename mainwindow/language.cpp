#include "language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace fw {

namespace {

// Where the build puts the program's translations (qt_add_translations in CMake).
const QString kProgramTranslations = QStringLiteral(":/translations");

bool install(const QString& file, const QString& folder) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(file, folder)) {
        QCoreApplication::installTranslator(translator);
        return true;
    }
    delete translator;
    return false;
}

} // namespace

WindowLanguage windowLanguageFor(const QStringList& uiLanguages) {
    const QString first = uiLanguages.value(0);
    if (first.isEmpty() || first == u"C" || first == u"POSIX") {
        return WindowLanguage::Japanese;
    }
    // "ja", "ja-JP", "ja_JP.UTF-8"
    const QString code = first.section(u'-', 0, 0).section(u'_', 0, 0).section(u'.', 0, 0);
    return code.compare(u"ja", Qt::CaseInsensitive) == 0 ? WindowLanguage::Japanese
                                                         : WindowLanguage::English;
}

WindowLanguage installWindowLanguage() {
    const QLocale desktop = QLocale::system();
    // Qt answers the C locale with the C locale's own languages; it sets none.
    const WindowLanguage language = desktop.language() == QLocale::C
                                        ? WindowLanguage::Japanese
                                        : windowLanguageFor(desktop.uiLanguages());
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    switch (language) {
    case WindowLanguage::Japanese:
        // The program's texts are Japanese already; Qt's come from its Japanese translation.
        install(QStringLiteral("qt_ja"), qtFolder);
        break;
    case WindowLanguage::English:
        // Qt's own texts are English already.
        install(QStringLiteral("framewick_en"), kProgramTranslations);
        break;
    }
    return language;
}

} // namespace fw
