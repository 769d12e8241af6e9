#pragma once

#include "mcilayer.h"
#include "playerlogic.h"
#include "ui_Videofrm.h"
#include "windowregistry.h"

#include <QDialog>

#include <memory>

class QTimer;

// The player: a borderless black window with a tool bar along its top edge and the picture in a
// black panel below it. It plays the files of its list one at a time, moving on to the next
// when one ends, from the last back to the first. Shown modally; hidden between uses, keeping
// its bounds, its maximized flag and the picture panel's geometry.
class TVideoForm : public QDialog, public Ui::TVideoForm {
    Q_OBJECT

public:
    TVideoForm(fw::MciLayer& layer, QWidget* owner = nullptr);
    ~TVideoForm() override;

    // The width of the sizing frame around the client area, in pixels.
    static constexpr int kSizingFrame = 4;

    QTimer* PlayTimer = nullptr;
    int SavedWidth = 0;
    int SavedHeight = 0;
    int SavedTop = 0;
    int SavedLeft = 0;
    int Tag = 0; // 1 while maximized

    int ClientWidth() const { return width() - 2 * kSizingFrame; }
    int ClientHeight() const { return height() - 2 * kSizingFrame; }
    // Display's bounds in client coordinates.
    QRect displayBounds() const;
    // The glyph names PlayButton and MaximizeButton show.
    const QString& playGlyph() const { return m_playGlyph; }
    const QString& maximizeGlyph() const { return m_maximizeGlyph; }
    // The number under which Display is registered for the device's picture.
    qint64 displayHandle() const { return m_display->handle(); }

    // Operations.
    void OpenSelectedFile();
    void StopPlayback();
    void FitVideoToWindow(float aspect);
    void PaintProgressBar(int position, int length);

    // Handlers.
    void PlayButtonClick();
    void PauseButtonClick();
    void PlayTimerTimer();
    void FileListChange();
    void CloseButtonClick();
    void FormClose();
    void BackButtonClick();
    void PrevButtonClick();
    void ProgressBarMouseDown(Qt::MouseButtons buttons, int x);
    void ProgressBarMouseMove(Qt::MouseButtons buttons, int x);
    void FormResize();
    void MaximizeButtonClick();
    void WMLButtonDown(const QPointF& globalPosition);
    void DisplayDblClick();
    // The keys of the common players, whatever control has the focus; false for a key that
    // is none of the player's.
    bool FormKeyDown(const QKeyEvent* event);

    // What the keys do beyond the buttons.
    void PauseOrResume();
    void SeekBy(int milliseconds);
    void SelectFileBy(int step);
    void StepFrame(int frames);
    void ToggleMute();
    void ChangeVolume(int step);

    // The sound as the keys left it; every file opened plays with it.
    int volume() const { return m_volume; }
    bool muted() const { return m_muted; }

public slots:
    // Every way of closing ends here: CloseButton, the window manager, accept or reject.
    void done(int result) override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void connectHandlers();
    void layOutToolBar();
    // Puts a glyph on a button; shown, where given, records its name.
    void setGlyph(QToolButton* button, const QString& name, QString* shown = nullptr);
    fw::PlayerMode queryMode();
    // A command whose reply is read: a reply area of 10000 and the player as callback window.
    QString send(const QString& command);
    // A command sent with neither.
    void sendBare(const QString& command);
    void seekByBar(Qt::MouseButtons buttons, int x);
    void putVideo();
    void applySound();
    // The label and the bar of no file: nothing playing, nothing done.
    void showNoPosition();
    Qt::Edges frameEdges(QPoint position) const;
    void showFrameCursor(QPoint position);

    fw::MciLayer& m_layer;
    fw::WindowRegistration m_window;
    std::unique_ptr<fw::WindowRegistration> m_display;
    QString m_playGlyph;
    QString m_maximizeGlyph;
    bool m_closing = false;
    int m_volume = fw::kFullVolume;
    bool m_muted = false;

    // A move or resize that follows the pointer where the platform does not run one.
    Qt::Edges m_resizeEdges;
    bool m_dragging = false;
    QPoint m_dragStart;
    QRect m_startGeometry;
};

// The one player window, made at program start after the main window.
extern TVideoForm* VideoForm;
