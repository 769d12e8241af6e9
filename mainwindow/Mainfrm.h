#pragma once

#include "dialogs.h"
#include "folderwalk.h"
#include "imagelist.h"
#include "listfile.h"
#include "mcilayer.h"
#include "stripbuilder.h"
#include "ui_Mainfrm.h"

#include <QMainWindow>

class QLabel;
class QMenu;

// The About box's text: five lines, each ended by CR LF.
QString aboutText();

// The catalogue window: the video list as black owner-drawn rows of thumbnail strips with their
// paths written over them, a tool bar, menus and a status bar.
class TMainForm : public QMainWindow, public Ui::TMainForm {
    Q_OBJECT

public:
    // Builds the window, takes the command-line arguments into the video list (videos appended
    // as typed, the videos of a folder and its sub-folders, ".LST" loaded in place of the
    // list), builds every strip and accepts dropped files from then on. The video commands go
    // through layer.
    TMainForm(const QStringList& arguments, fw::MciLayer& layer, QWidget* owner = nullptr);

    fw::ImageList ImageList;
    fw::TFileDialog OpenDialog;
    fw::TFileDialog SaveDialog;
    QMenu* PopupMenu = nullptr;

    // The selected item, -1 when none is.
    int ItemIndex() const;

    // Operations.
    void BuildThumbnailStrips();
    void AppendThumbnailStrips();
    void AddVideosFromDialog();
    void WMDropFiles(const QStringList& paths);
    void RemoveSelectedVideos();
    void ClearVideoList();
    void LoadListFile();
    void SaveListFileAs();
    void LoadListFileFrom(const QString& path);
    void DeleteSelectedFile();
    void ExportHtmlCatalog();
    void PlaySelectedVideo();
    void ShowAbout();

    // Handlers.
    void MnuOpenListClick();
    void SaveListFileClick();
    void MnuOpenAVIClick();
    void MnuAddClick();
    void AddVideoButtonClick();
    void MnuDeleteClick();
    void DeleteButtonClick();
    void MnuClearClick();
    void MnuCloseClick();
    void MnuRefreshClick();
    void RefureshButtonClick();
    void DeleteFileButtonClick();
    void MnuHTMLClick();
    void MnuPlayClick();
    void VideoListDblClick();
    void HTMLButtonClick();
    void MnuVersionClick();
    void VideoListClick();
    void VideoListKeyDown(QKeyEvent* event);
    void VideoListDrawItem(QPainter& canvas, int index, const QRect& rect, QStyle::State state);

protected:
    bool event(QEvent* event) override;
    // The main window is the application's: closing it ends the message loop.
    void closeEvent(QCloseEvent* event) override;

private:
    void fitButtonsToCaptions();
    void setShortcuts();
    void connectHandlers();
    void runStrips(fw::StripMode mode);
    // The videos a folder holds, as the walk found them; none when it was cancelled.
    QStringList videosInFolder(const QString& folder);
    // Names, in one report, every folder the walks since the last report could not read.
    void reportUnreadableFolders();
    // Strip index, built at the screen's pixels, as it is drawn in a row of the list.
    QImage stripAtListSize(int index) const;

    fw::MciLayer& m_layer;
    QLabel* m_statusText = nullptr;
    // The font the rows write their paths in, 10 pixels a character cell; found once, not at
    // every row's paint.
    QFont m_rowFont;
    QList<fw::UnreadableFolder> m_unreadable;
    // What the list last opened was written in: saved the same way, names keep their bytes.
    fw::ListEncoding m_listEncoding = fw::ListEncoding::Cp932;
};
