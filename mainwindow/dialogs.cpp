#include "dialogs.h"

#include <QFileDialog>

namespace fw {

namespace {

TFileDialog::Answer& answer() {
    static TFileDialog::Answer stored;
    return stored;
}

} // namespace

void TFileDialog::setAnswer(Answer stand) {
    answer() = std::move(stand);
}

QStringList qtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            patterns.append(pattern.trimmed());
        }
        filters.append(QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(u' ')));
    }
    return filters;
}

bool TFileDialog::Execute(QWidget* owner) {
    if (answer()) {
        return answer()(*this);
    }
    QFileDialog dialog(owner);
    dialog.setAcceptMode(m_kind == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (m_kind == Kind::Open) {
        dialog.setFileMode((Options & AllowMultiSelect) != 0 ? QFileDialog::ExistingFiles
                                                             : QFileDialog::ExistingFile);
    } else {
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, (Options & OverwritePrompt) == 0);
    }
    dialog.setNameFilters(qtNameFilters(Filter));
    QString suffix = DefaultExt;
    suffix.remove(QStringLiteral("*")).remove(u'.');
    dialog.setDefaultSuffix(suffix);
    if (!FileName.isEmpty()) {
        dialog.selectFile(FileName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    Files = dialog.selectedFiles();
    FileName = Files.first();
    return true;
}

} // namespace fw
