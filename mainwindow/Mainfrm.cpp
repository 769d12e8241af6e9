/*
 * Main window of a video list: each row is a path drawn over its thumbnail strip, and commands
 * add, remove, delete from disk, play, load and save list files, and export an HTML catalogue.
 * Paths come from arguments, the open dialog and drops; folders expand through videosInFolder, and
 * the unreadable folders it finds collect in m_unreadable until reportUnreadableFolders shows them
 * once. ImageList is indexed by list row, so every change to the list is followed by runStrips,
 * and a removal takes the same index from both. Every slot runs its command inside fw::guarded.
 */
#include "Mainfrm.h"

#include "Htmlconfigfrm.h"
#include "Progressfrm.h"
#include "Videofrm.h"
#include "arguments.h"
#include "contact.h"
#include "errorreport.h"
#include "fileerror.h"
#include "filenames.h"
#include "folderintake.h"
#include "formfonts.h"
#include "htmlexport.h"
#include "listfile.h"
#include "menukeys.h"
#include "stripbuild.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <algorithm>

namespace {

// SaveListFileAs forces this extension onto the chosen name.
const QString kListExtension = QStringLiteral(".lst");
const QString kHtmlDefaultExt = QStringLiteral("*.html");

// The export's view of the window: the list, its strips, the progress dialog and the pump.
class FormExportSink final : public fw::HtmlExportSink {
public:
    // Holds only references, so the dialog, list and images must outlive the sink;
    // ExportHtmlCatalog keeps all three alive across the export call.
    FormExportSink(TProgressForm& dialog, VideoListBox& list, fw::ImageList& images)
        : m_dialog(dialog)
        , m_list(list)
        , m_images(images) {}

    int imageCount() override { return m_images.count(); }
    // The catalogue's strips are the list's size, whatever the screen's density.
    QImage image(int index) override {
        const QImage strip = m_images.image(index);
        // A strip already at the list's size is returned untouched. Otherwise, for example a strip
        // built twice as wide on a dense screen, it is scaled to exactly the list's width and
        // height, ignoring aspect.
        if (strip.width() == m_images.width() && strip.height() == m_images.height()) {
            return strip;
        }
        return strip.scaled(m_images.width(), m_images.height(), Qt::IgnoreAspectRatio,
                            Qt::SmoothTransformation);
    }
    QString item(int index) override { return m_list.item(index)->text(); }
    void setLabel(const QString& text) override { m_dialog.setLabelText(text); }
    void setProgress(int percent) override { m_dialog.ProgressBar->setValue(percent); }
    // Lets the progress dialog repaint during the export; the dialog's application modality keeps
    // user input from changing the list meanwhile.
    void pumpMessages() override { QCoreApplication::processEvents(); }

private:
    TProgressForm& m_dialog;
    VideoListBox& m_list;
    fw::ImageList& m_images;
};

} // namespace

TMainForm::TMainForm(const QStringList& arguments, fw::MciLayer& layer, QWidget* owner)
    : QMainWindow(owner)
    , OpenDialog(fw::TFileDialog::Kind::Open,
                 fw::TFileDialog::HideReadOnly | fw::TFileDialog::AllowMultiSelect |
                     fw::TFileDialog::FileMustExist | fw::TFileDialog::EnableSizing)
    , SaveDialog(fw::TFileDialog::Kind::Save,
                 fw::TFileDialog::OverwritePrompt | fw::TFileDialog::HideReadOnly |
                     fw::TFileDialog::NoReadOnlyReturn | fw::TFileDialog::EnableSizing)
    , m_layer(layer) {
    fw::installFontSubstitutions();
    setupUi(this);
    setFont(fw::formFont(-12));
    m_rowFont = fw::formFont(10);
    // The smaller button font must be set before fitButtonsToCaptions, because the widths it fits
    // come from each button's sizeHint in that font.
    for (QPushButton* button : ButtonPanel->findChildren<QPushButton*>()) {
        button->setFont(fw::formFont(-11));
    }
    fitButtonsToCaptions();
    m_statusText = new QLabel(StatusBar);
    StatusBar->addWidget(m_statusText, 1);
    // The popup holds the popup actions, which connectHandlers wires to the same handlers as their
    // main-menu counterparts.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addAction(MnuPopUpPlay);
    PopupMenu->addAction(MnuPopupAdd);
    PopupMenu->addAction(MnuPopupDelete);
    setShortcuts();
    connectHandlers();

    const fw::PathRules rules = fw::PathRules::native();
    // Arguments are handled in order, and kinds other than folders, videos and list files are
    // ignored. A list file replaces everything added by earlier arguments, because
    // LoadListFileFrom clears the list.
    for (const QString& argument : arguments) {
        // Tested before classifyArgument, so a folder is always expanded, whatever its name would
        // classify as.
        if (fw::isFolderName(argument)) {
            VideoList->addItems(videosInFolder(argument));
            continue;
        }
        const fw::ArgumentKind kind = fw::classifyArgument(argument, rules);
        if (fw::isVideoArgument(kind)) {
            VideoList->addItem(argument);
        } else if (kind == fw::ArgumentKind::Lst) {
            LoadListFileFrom(argument);
        }
    }
    // Strips are built once, after every argument has been added.
    BuildThumbnailStrips();
    setAcceptDrops(true);
    new fw::MenuBarKeys(this, MainMenu, MnuFile);
    // Runs after the strips, so folders that could not be read are reported at the end.
    reportUnreadableFolders();
}

// The buttons stand side by side at their designed widths; a caption longer than its button (in
// a language whose words are longer) widens it and moves the ones after it along.
void TMainForm::fitButtonsToCaptions() {
    QList<QPushButton*> buttons = ButtonPanel->findChildren<QPushButton*>();
    // findChildren does not return the buttons in layout order, so they are sorted left to right
    // by x.
    std::sort(buttons.begin(), buttons.end(),
              [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
    if (buttons.isEmpty()) {
        return;
    }
    // The gap right of the last button, kept after widening. Example: a panel 170 wide whose last
    // button ends at x 157 keeps a margin of 12.
    const int rightMargin = ButtonPanel->width() - buttons.last()->geometry().right() - 1;
    int x = buttons.first()->x();
    for (QPushButton* button : buttons) {
        button->setGeometry(x, button->y(), std::max(button->width(), button->sizeHint().width()),
                            button->height());
        // geometry().right() is x + width - 1, so the next button starts right after. A first
        // button at x 8 widened from 75 to 90 ends at 97, and the next one moves to 98.
        x = button->geometry().right() + 1;
    }
    ButtonPanel->resize(x + rightMargin, ButtonPanel->height());
}

void TMainForm::setShortcuts() {
    // The platform's standard keys where it has them.
    MnuOpenList->setShortcuts(QKeySequence::Open);
    SaveListFile->setShortcuts(QKeySequence::Save);
    MnuAdd->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_I), QKeySequence(Qt::Key_Insert)});
    MnuRefresh->setShortcuts(QKeySequence::Refresh);
    MnuHTML->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    MnuClose->setShortcuts(QKeySequence::Quit);
    // Enter and Delete are the list's own keys, and an open menu's Enter is the menu's: the
    // commands show them, the list hears them.
    for (QAction* play : {MnuPlay, MnuPopUpPlay}) {
        play->setShortcut(QKeySequence(Qt::Key_Return));
        play->setShortcutContext(Qt::WidgetShortcut);
    }
    for (QAction* remove : {MnuDelete, MnuPopupDelete}) {
        remove->setShortcut(QKeySequence(QKeySequence::Delete));
        remove->setShortcutContext(Qt::WidgetShortcut);
    }
}

void TMainForm::connectHandlers() {
    connect(MnuOpenList, &QAction::triggered, this, &TMainForm::MnuOpenListClick);
    connect(SaveListFile, &QAction::triggered, this, &TMainForm::SaveListFileClick);
    connect(DeleteFileButton, &QPushButton::clicked, this, &TMainForm::DeleteFileButtonClick);
    connect(MnuVersion, &QAction::triggered, this, &TMainForm::MnuVersionClick);
    connect(MnuHTML, &QAction::triggered, this, &TMainForm::MnuHTMLClick);
    connect(MnuPlay, &QAction::triggered, this, &TMainForm::MnuPlayClick);
    connect(MnuPopUpPlay, &QAction::triggered, this, &TMainForm::MnuPlayClick);
    connect(VideoList, &QListWidget::itemDoubleClicked, this, &TMainForm::VideoListDblClick);
    connect(HTMLButton, &QPushButton::clicked, this, &TMainForm::HTMLButtonClick);
    connect(MnuOpenAVI, &QAction::triggered, this, &TMainForm::MnuOpenAVIClick);
    connect(MnuAdd, &QAction::triggered, this, &TMainForm::MnuAddClick);
    connect(MnuPopupAdd, &QAction::triggered, this, &TMainForm::MnuAddClick);
    connect(AddVideoButton, &QPushButton::clicked, this, &TMainForm::AddVideoButtonClick);
    connect(MnuDelete, &QAction::triggered, this, &TMainForm::MnuDeleteClick);
    connect(MnuPopupDelete, &QAction::triggered, this, &TMainForm::MnuDeleteClick);
    connect(DeleteButton, &QPushButton::clicked, this, &TMainForm::DeleteButtonClick);
    connect(MnuClear, &QAction::triggered, this, &TMainForm::MnuClearClick);
    connect(MnuClose, &QAction::triggered, this, &TMainForm::MnuCloseClick);
    connect(MnuRefresh, &QAction::triggered, this, &TMainForm::MnuRefreshClick);
    connect(RefureshButton, &QPushButton::clicked, this, &TMainForm::RefureshButtonClick);
    connect(VideoList, &QListWidget::itemSelectionChanged, this, &TMainForm::VideoListClick);
    // The list reports the position in its viewport's coordinates, so it is mapped from the
    // viewport, not from the list widget.
    connect(VideoList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu->popup(VideoList->viewport()->mapToGlobal(pos));
    });
    // The list calls back into the form for key presses and for painting each row.
    VideoList->setKeyDown([this](QKeyEvent* event) { VideoListKeyDown(event); });
    VideoList->setDrawItem(
        [this](QPainter& canvas, int index, const QRect& rect, QStyle::State state) {
            VideoListDrawItem(canvas, index, rect, state);
        });
}

int TMainForm::ItemIndex() const {
    const QModelIndexList selected = VideoList->selectionModel()->selectedRows();
    // Returns the first selected row, or -1 with no selection; every caller checks for a negative
    // index.
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TMainForm::BuildThumbnailStrips() {
    runStrips(fw::StripMode::Full);
}

void TMainForm::AppendThumbnailStrips() {
    runStrips(fw::StripMode::Append);
}

void TMainForm::runStrips(fw::StripMode mode) {
    // Full mode is used after any change except adding from the dialog, which uses Append because
    // new items only go at the end of the list.
    fw::buildListStrips(this, *VideoList, ImageList, m_layer, mode);
}

void TMainForm::AddVideosFromDialog() {
    OpenDialog.Filter = fw::videoDialogFilter();
    if (!OpenDialog.Execute(this)) {
        return;
    }
    VideoList->addItems(OpenDialog.Files);
    AppendThumbnailStrips();
}

void TMainForm::WMDropFiles(const QStringList& paths) {
    const fw::PathRules rules = fw::PathRules::native();
    for (const QString& path : paths) {
        if (fw::isFolderName(path)) {
            VideoList->addItems(videosInFolder(path));
        } else if (fw::isVideoArgument(fw::classifyArgument(path, rules))) {
            VideoList->addItem(path);
        }
    }
    BuildThumbnailStrips();
    reportUnreadableFolders();
}

QStringList TMainForm::videosInFolder(const QString& folder) {
    fw::FolderWalk walk = fw::findVideosShowingProgress(this, folder);
    // Unreadable folders are kept even when the walk is cancelled; a cancelled walk adds no
    // videos.
    m_unreadable.append(walk.unreadable);
    return walk.cancelled ? QStringList() : std::move(walk.videos);
}

void TMainForm::reportUnreadableFolders() {
    if (m_unreadable.isEmpty()) {
        return;
    }
    const QString text = fw::unreadableFoldersText(m_unreadable);
    // Cleared before the error is shown, so each collected folder is reported only once.
    m_unreadable.clear();
    fw::showStandardError(text);
}

void TMainForm::RemoveSelectedVideos() {
    const int index = ItemIndex();
    if (index < 0) {
        return;
    }
    // The strip is removed at the same index as the item, which keeps ImageList aligned with the
    // rows.
    ImageList.remove(index);
    {
        // The list would select the next row: nothing is selected after a removal, and the
        // status bar keeps the path it shows.
        const QSignalBlocker quiet(VideoList);
        delete VideoList->takeItem(index);
        VideoList->selectionModel()->clear();
    }
    VideoList->viewport()->update();
}

void TMainForm::ClearVideoList() {
    VideoList->clear();
    BuildThumbnailStrips();
}

void TMainForm::LoadListFileFrom(const QString& path) {
    // Read first: a file that cannot be read leaves the list as it is.
    const QStringList lines = fw::readListFile(path, &m_listEncoding);
    VideoList->clear();
    VideoList->addItems(lines);
}

void TMainForm::LoadListFile() {
    OpenDialog.Filter = tr("リストファイル *.lst| *.lst");
    if (!OpenDialog.Execute(this)) {
        return;
    }
    LoadListFileFrom(OpenDialog.FileName);
    BuildThumbnailStrips();
}

void TMainForm::SaveListFileAs() {
    SaveDialog.Filter = tr("リストファイル *.lst| *.lst");
    if (!SaveDialog.Execute(this)) {
        return;
    }
    const QString path =
        fw::PathRules::native().replaceExtension(SaveDialog.FileName, kListExtension);
    // Saved in the encoding of the last list file loaded.
    fw::writeListFile(path, VideoList->items(), m_listEncoding);
}

void TMainForm::DeleteSelectedFile() {
    const int index = ItemIndex();
    if (index < 0) {
        return;
    }
    if (!fw::MessageBoxes::askYesNo(this, tr("ディスクから完全に削除します。\r\nよろしいですか。"),
                                    tr("削除の確認"))) {
        return;
    }
    const QString path = VideoList->item(index)->text();
    // A failed unlink counts as a deletion when the name no longer exists, so an already vanished
    // file is still removed from the list.
    if (::unlink(fw::nameToBytes(path).constData()) != 0 && fw::nameExists(path)) {
        // Still on disk: keep the item, so the list does not claim a deletion that failed.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        // Thrown before RemoveSelectedVideos, so the list and its strips stay unchanged.
        throw fw::FileError(QStringLiteral("Cannot delete file \"%1\". %2").arg(path, reason));
    }
    RemoveSelectedVideos();
}

void TMainForm::ExportHtmlCatalog() {
    SaveDialog.Filter = tr("htmlファイル| *.html");
    SaveDialog.DefaultExt = kHtmlDefaultExt;
    if (!SaveDialog.Execute(this)) {
        return;
    }
    const QString page = SaveDialog.FileName;
    // The configuration is asked for after the page name is chosen; its quality slider and link
    // check feed the export settings.
    THTMLConfigForm config(this);
    config.run();

    TProgressForm progress(this);
    progress.setWindowTitle(fw::writingText(page));
    // The list and its strips must not change under the export while it pumps messages.
    progress.setWindowModality(Qt::ApplicationModal);
    progress.showModeless();

    fw::HtmlExport run;
    run.page = page;
    run.quality = config.CompressionQualityTrackBar->value();
    run.links = config.LinkCheck->isChecked();
    FormExportSink sink(progress, *VideoList, ImageList);
    fw::exportHtmlCatalog(run, sink);
    // Reached only when the export does not throw. The progress dialog is a local object, so it is
    // destroyed when the method leaves either way.
    progress.closeByOperation();
}

void TMainForm::PlaySelectedVideo() {
    const int index = ItemIndex();
    if (index < 0 || VideoForm == nullptr) {
        return;
    }
    // The player gets the whole list and the selected row, so it opens the chosen video among all
    // the others.
    VideoForm->FileList->clear();
    VideoForm->FileList->addItems(VideoList->items());
    VideoForm->FileList->setCurrentIndex(index);
    VideoForm->OpenSelectedFile();
    VideoForm->exec();
}

void TMainForm::ShowAbout() {
    fw::MessageBoxes::inform(this, aboutText(), fw::kApplicationTitle);
}

QString aboutText() {
    const QString lines[] = {
        QStringLiteral("Framewick 0.8 (2000/5/2)"),
        QString(),
        TMainForm::tr("製作:Quillmore"),
        QString::fromLatin1(fw::kContactEmail),
        QString::fromLatin1(fw::kHomePage),
    };
    QString text;
    for (const QString& line : lines) {
        // Every line gets CR LF, the last one included.
        text += line + QStringLiteral("\r\n");
    }
    return text;
}

// Each slot only wraps one command in fw::guarded. Menu items, buttons and popup entries for the
// same command share that command's method.
void TMainForm::MnuOpenListClick() {
    fw::guarded([&] { LoadListFile(); });
}
void TMainForm::SaveListFileClick() {
    fw::guarded([&] { SaveListFileAs(); });
}
void TMainForm::DeleteFileButtonClick() {
    fw::guarded([&] { DeleteSelectedFile(); });
}
void TMainForm::MnuPlayClick() {
    fw::guarded([&] { PlaySelectedVideo(); });
}
void TMainForm::VideoListDblClick() {
    fw::guarded([&] { PlaySelectedVideo(); });
}
void TMainForm::MnuHTMLClick() {
    fw::guarded([&] { ExportHtmlCatalog(); });
}
void TMainForm::HTMLButtonClick() {
    fw::guarded([&] { ExportHtmlCatalog(); });
}
void TMainForm::MnuVersionClick() {
    fw::guarded([&] { ShowAbout(); });
}
void TMainForm::MnuOpenAVIClick() {
    fw::guarded([&] { AddVideosFromDialog(); });
}
void TMainForm::MnuAddClick() {
    fw::guarded([&] { AddVideosFromDialog(); });
}
void TMainForm::AddVideoButtonClick() {
    fw::guarded([&] { AddVideosFromDialog(); });
}
void TMainForm::MnuDeleteClick() {
    fw::guarded([&] { RemoveSelectedVideos(); });
}
void TMainForm::DeleteButtonClick() {
    fw::guarded([&] { RemoveSelectedVideos(); });
}
void TMainForm::MnuClearClick() {
    fw::guarded([&] { ClearVideoList(); });
}
void TMainForm::MnuCloseClick() {
    fw::guarded([&] { close(); });
}
void TMainForm::MnuRefreshClick() {
    fw::guarded([&] { BuildThumbnailStrips(); });
}
void TMainForm::RefureshButtonClick() {
    fw::guarded([&] { BuildThumbnailStrips(); });
}

void TMainForm::VideoListClick() {
    fw::guarded([&] {
        const int index = ItemIndex();
        // With no selection the status bar keeps its text; the signal blocking in
        // RemoveSelectedVideos relies on this.
        if (index >= 0) {
            m_statusText->setText(VideoList->item(index)->text());
        }
    });
}

void TMainForm::VideoListKeyDown(QKeyEvent* event) {
    fw::guarded([&] {
        // Keys that map to None do nothing here.
        switch (fw::listKeyCommand(*event)) {
        case fw::ListKeyCommand::Remove:
            RemoveSelectedVideos();
            break;
        case fw::ListKeyCommand::Play:
            PlaySelectedVideo();
            break;
        case fw::ListKeyCommand::None:
            break;
        }
    });
}

QImage TMainForm::stripAtListSize(int index) const {
    QImage strip = ImageList.image(index);
    // Its pixels span the list's width whatever the screen's density they were built at.
    if (ImageList.width() > 0 && strip.width() != ImageList.width()) {
        strip.setDevicePixelRatio(static_cast<qreal>(strip.width()) / ImageList.width());
    }
    return strip;
}

void TMainForm::VideoListDrawItem(QPainter& canvas, int index, const QRect& rect,
                                  QStyle::State state) {
    Q_UNUSED(state);
    fw::guarded([&] {
        const QString path = VideoList->item(index)->text();
        // Only rows that name a regular file and have a built strip get an image, but the path is
        // always drawn.
        if (fw::isRegularFileName(path) && ImageList.hasImage(index)) {
            canvas.drawImage(rect.topLeft(), stripAtListSize(index));
        }
        const QFontMetrics metrics(m_rowFont);
        canvas.setFont(m_rowFont);
        // The black box is sized to the path's width and height in m_rowFont, so the text stays
        // legible over any strip.
        const QRect box(rect.topLeft(), QSize(metrics.horizontalAdvance(path), metrics.height()));
        canvas.fillRect(box, Qt::black);
        canvas.setPen(Qt::white);
        canvas.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, path);
    });
}

bool TMainForm::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Files are only ever copied into the list: a drop taken as a move would let the
        // source delete the user's files.
        auto* drag = static_cast<QDropEvent*>(event);
        // Anything that cannot be copied is left to QMainWindow::event.
        if (acceptDrops() && drag->mimeData()->hasUrls() &&
            (drag->possibleActions() & Qt::CopyAction) != 0) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if ((drop->possibleActions() & Qt::CopyAction) == 0) {
            break;
        }
        QStringList paths;
        for (const QUrl& url : drop->mimeData()->urls()) {
            if (url.isLocalFile()) {
                // The name's own bytes, where they are not UTF-8 too.
                paths.append(fw::nameFromFileUrlPath(url.path(QUrl::FullyEncoded).toLatin1()));
            }
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The build runs after the source has its answer: it must not wait on our strips.
        QTimer::singleShot(0, this, [this, paths] { fw::guarded([&] { WMDropFiles(paths); }); });
        return true;
    }
    default:
        break;
    }
    return QMainWindow::event(event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    // A close that was refused keeps the application running; an accepted one ends the event loop
    // even if other windows are still open.
    if (event->isAccepted()) {
        QCoreApplication::quit();
    }
}
