#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace fw {

// A common file dialog that keeps its settings between runs: the filter in the
// "description|pattern|..." form, the default extension, the last file name and the chosen
// files. Each command sets the filter before running it.
class TFileDialog {
public:
    enum class Kind { Open, Save };
    enum Option {
        HideReadOnly = 0x1,
        AllowMultiSelect = 0x2,
        FileMustExist = 0x4,
        EnableSizing = 0x8,
        OverwritePrompt = 0x10,
        NoReadOnlyReturn = 0x20,
    };

    TFileDialog(Kind kind, int options)
        : m_kind(kind)
        , Options(options) {}

    QString Filter;
    QString DefaultExt;
    QString FileName;
    QStringList Files;

    // Runs the dialog modally; false when the user cancelled. FileName is the first chosen
    // file, Files all of them in the order the dialog gives them.
    bool Execute(QWidget* owner);

    Kind kind() const { return m_kind; }
    int options() const { return Options; }

    // Stands in for every dialog's user: Execute calls answer instead of showing a dialog.
    using Answer = std::function<bool(TFileDialog& dialog)>;
    static void setAnswer(Answer answer);

private:
    Kind m_kind;
    int Options;
};

// The simple message boxes of the main window. Tests stand in for the user with setAnswer.
class MessageBoxes {
public:
    enum class Button { Ok, Yes, No };

    // Asks with Yes (the default) and No; true for Yes.
    static bool askYesNo(QWidget* owner, const QString& text, const QString& caption);
    // Shows text with one OK button, centred on the screen.
    static void inform(QWidget* owner, const QString& text, const QString& caption);

    // Receives what a box would show and answers for the user.
    struct Shown {
        QString text;
        QString caption;
        bool yesNo = false;
    };
    using Answer = std::function<Button(const Shown& shown)>;
    static void setAnswer(Answer answer);
};

// Qt's own texts (the buttons of message boxes, the file dialogs) in Japanese, as the rest of
// the program speaks: loads Qt's Japanese translations where they are installed.
void installJapaneseQtTexts();

// "description|pattern|description|pattern" as Qt name filters: "description (pattern ...)",
// patterns split at ";" and trimmed.
QStringList qtNameFilters(const QString& filter);

} // namespace fw
