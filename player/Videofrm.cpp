/*
 * Plays the files of FileList through text commands sent with m_layer under the alias "video",
 * drawing the picture as a child of the Display panel. A 100 ms timer drives playback: while the
 * device reports stopped it closes the file, moves to the next list entry (wrapping) and opens it,
 * then shows position and length in the label and bar. Buttons, keys and the progress bar all lead
 * to the same few operations, and the seek and step ones act only while the timer runs. The window
 * has no frame, so event() moves and resizes it unless the platform helpers do, and resizeEvent
 * lays out the tool bar and refits the picture. Volume and mute live on the form and are applied
 * to each file opened.
 */
#include "Videofrm.h"

#include "formfonts.h"
#include "glyphs.h"
#include "mcicommand.h"
#include "platformmoves.h"
#include "stripbuilder.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

TVideoForm* VideoForm = nullptr;

namespace {

// Size of the reply area passed with every command whose reply is read.
constexpr int kReplySize = 10000;
// Polling period: the end of a file is noticed up to 100 ms after it happens.
constexpr int kTickMilliseconds = 100;
// Anchored controls of the tool bar: their distances from its right edge.
constexpr int kFileListLeft = 251;
// Written as the difference of two positions: the file list leaves 61 pixels free at its right, so
// a client width of 792 gives it 792 - 251 - 61 = 480 pixels.
constexpr int kFileListRightGap = 312 - 251;
constexpr int kProgressBarLeft = 15;
constexpr int kProgressBarRightGap = 26 - 15;
// Used as x = client width minus these, so at width 792 Maximize sits at 746 and Close at 766.
constexpr int kMaximizeFromRight = 46;
constexpr int kCloseFromRight = 26;
// Also the limits the form's own edge dragging in event() clamps to.
constexpr int kMinimumWidth = 400;
constexpr int kMinimumHeight = 300;

} // namespace

TVideoForm::TVideoForm(fw::MciLayer& layer, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
    , m_layer(layer)
    , m_window(this) {
    setupUi(this);
    // Registered only after setupUi has made Display; its handle is the parent given in each open
    // command.
    m_display = std::make_unique<fw::WindowRegistration>(Display);
    setFont(fw::formFont(-12));
    PositionLabel->setFont(fw::withCellHeight(fw::formFont(-12), 12));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    // The sizing frame shows its resize cursors as the pointer passes over it.
    setMouseTracking(true);
    // The form's sizing cursors from showFrameCursor would otherwise be inherited by children that
    // have no cursor of their own.
    ToolBar->setCursor(Qt::ArrowCursor);
    Display->setCursor(Qt::ArrowCursor);

    // Black with auto-fill, so the sizing frame and the area around a letterboxed picture stay
    // black.
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    Display->setPalette(black);
    // The tool bar keeps the button face of ordinary windows.
    const QPalette standard = QGuiApplication::palette();
    QPalette face = ToolBar->palette();
    face.setColor(QPalette::Window, standard.color(QPalette::Active, QPalette::Button));
    face.setColor(QPalette::WindowText, standard.color(QPalette::Active, QPalette::WindowText));
    ToolBar->setPalette(face);

    // Only Play and Maximize record their glyph names, which change later and are read back
    // through playGlyph() and maximizeGlyph().
    setGlyph(BackButton, QStringLiteral("back"));
    setGlyph(PrevButton, QStringLiteral("prev"));
    setGlyph(PauseButton, QStringLiteral("pause"));
    setGlyph(CloseButton, QStringLiteral("close"));
    setGlyph(PlayButton, QStringLiteral("play"), &m_playGlyph);
    setGlyph(MaximizeButton, QStringLiteral("maximize"), &m_maximizeGlyph);

    // Made stopped; started only when a file plays, and stopped only by StopPlayback.
    PlayTimer = new QTimer(this);
    PlayTimer->setObjectName(QStringLiteral("PlayTimer"));
    PlayTimer->setInterval(kTickMilliseconds);
    connectHandlers();

    // Centred on the middle of the whole virtual desktop, not of the primary screen alone; with no
    // screen the form stays where setupUi put it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->virtualGeometry().center());
        move(frame.topLeft());
    }
}

TVideoForm::~TVideoForm() = default;

void TVideoForm::connectHandlers() {
    connect(PlayTimer, &QTimer::timeout, this, &TVideoForm::PlayTimerTimer);
    connect(BackButton, &QToolButton::clicked, this, &TVideoForm::BackButtonClick);
    connect(PrevButton, &QToolButton::clicked, this, &TVideoForm::PrevButtonClick);
    connect(PlayButton, &QToolButton::clicked, this, &TVideoForm::PlayButtonClick);
    connect(PauseButton, &QToolButton::clicked, this, &TVideoForm::PauseButtonClick);
    connect(MaximizeButton, &QToolButton::clicked, this, &TVideoForm::MaximizeButtonClick);
    connect(CloseButton, &QToolButton::clicked, this, &TVideoForm::CloseButtonClick);
    // Only the user's choice: setting the index by code fires nothing.
    connect(FileList, &QComboBox::activated, this, &TVideoForm::FileListChange);
    // Press and move both lead to seekByBar, so dragging with the left button seeks continuously.
    ProgressBar->OnMouseDown = [this](Qt::MouseButtons buttons, int x) {
        ProgressBarMouseDown(buttons, x);
    };
    ProgressBar->OnMouseMove = [this](Qt::MouseButtons buttons, int x) {
        ProgressBarMouseMove(buttons, x);
    };
    Display->OnDblClick = [this](QObject*) { DisplayDblClick(); };
}

QRect TVideoForm::displayBounds() const {
    // Display lies inside the sizing frame, so form coordinates are shifted back by it: Display at
    // (4, 30) is (0, 26) in client coordinates.
    return Display->geometry().translated(-kSizingFrame, -kSizingFrame);
}

void TVideoForm::setGlyph(QToolButton* button, const QString& name, QString* shown) {
    button->setIcon(fw::loadGlyph(name));
    // Sized from the button's current size, 4 pixels smaller each way: a 24x24 button gets a 20x20
    // icon.
    button->setIconSize(button->size() - QSize(4, 4));
    if (shown != nullptr) {
        *shown = name.toUpper();
    }
}

QString TVideoForm::send(const QString& command) {
    return m_layer.sendString(command, kReplySize, m_window.handle()).reply;
}

void TVideoForm::sendBare(const QString& command) {
    m_layer.sendString(command);
}

fw::PlayerMode TVideoForm::queryMode() {
    return fw::playerMode(send(QStringLiteral("status video mode")));
}

// With no selected entry (index -1) nothing is opened, yet the bar is shown and the play glyph
// still becomes "stop".
void TVideoForm::OpenSelectedFile() {
    ProgressBar->setVisible(true);
    if (queryMode() == fw::PlayerMode::Paused) {
        send(QStringLiteral("resume video"));
        PlayTimer->start();
    } else if (FileList->currentIndex() >= 0) {
        const QString path = FileList->itemText(FileList->currentIndex());
        setWindowTitle(path);
        // Every file shares the alias, so whatever is open is closed before the new file takes it.
        send(QStringLiteral("close video"));
        // Built by pieces: a path may itself hold "%2" or quotes.
        const fw::MciResult opened =
            m_layer.sendString(QStringLiteral("open ") + fw::mciQuoted(path) +
                                   QStringLiteral(" alias video style child parent ") +
                                   QString::number(m_display->handle()),
                               kReplySize, m_window.handle());
        const fw::SourceRect source =
            fw::parseSourceRect(send(QStringLiteral("where video source")), 0);
        // A failed open clears the label and bar at once instead of waiting for the tick.
        if (opened.code == fw::MciError::None) {
            applySound();
        } else {
            showNoPosition();
        }
        // Widened before multiplying so large dimensions cannot overflow int.
        if (static_cast<qint64>(source.width) * source.height > 0) {
            FitVideoToWindow(fw::pictureAspect(source.width, source.height));
            // Must follow FitVideoToWindow, since it reads Display's new size.
            putVideo();
            send(QStringLiteral("play video"));
            PlayTimer->start();
        } else if (opened.code == fw::MciError::None) {
            // A file with sound and no picture: it plays in the black panel, and the timer
            // shows its position and moves on at its end like any other file.
            send(QStringLiteral("play video"));
            PlayTimer->start();
        }
    }
    setGlyph(PlayButton, QStringLiteral("stop"), &m_playGlyph);
}

void TVideoForm::putVideo() {
    // Relative to Display itself: a 640x360 panel gives "0 0 640 360" for both the picture and its
    // window, so the picture fills the panel.
    const QString bounds = QStringLiteral("0 0 %1 %2").arg(Display->width()).arg(Display->height());
    send(QStringLiteral("put video destination at ") + bounds);
    send(QStringLiteral("put video window at ") + bounds);
}

// A new device starts at full volume with its sound on: only what the keys changed is sent.
void TVideoForm::applySound() {
    // Sent only where the keys moved the sound away from a fresh device's state.
    if (m_volume != fw::kFullVolume) {
        send(QStringLiteral("setaudio video volume to %1").arg(m_volume));
    }
    if (m_muted) {
        send(QStringLiteral("setaudio video off"));
    }
}

void TVideoForm::StopPlayback() {
    // Stopping the timer also disables Back, Prev, bar seeking, SeekBy and StepFrame until a file
    // is opened again.
    ProgressBar->setVisible(false);
    PlayTimer->stop();
    send(QStringLiteral("close video"));
    setGlyph(PlayButton, QStringLiteral("play"), &m_playGlyph);
    PositionLabel->setText(QString());
}

void TVideoForm::FitVideoToWindow(float aspect) {
    // fitVideo works in client coordinates; the result is shifted into the frame.
    const QRect bounds = fw::fitVideo(aspect, ClientWidth(), ClientHeight(), ToolBar->height());
    Display->setGeometry(bounds.translated(kSizingFrame, kSizingFrame));
}

void TVideoForm::PaintProgressBar(int position, int length) {
    // PaintProgressBar(0, -1) is how the empty bar is drawn when no file is open.
    const int split = fw::progressSplit(ProgressBar->width(), position, length);
    const QPalette& p = palette();
    ProgressBar->paintSplit(split, p.color(QPalette::Active, QPalette::Highlight),
                            p.color(QPalette::Active, QPalette::Base));
}

void TVideoForm::PlayButtonClick() {
    // Any mode but Playing opens, so a paused file resumes and a stopped player starts the
    // selected file.
    if (queryMode() == fw::PlayerMode::Playing) {
        StopPlayback();
    } else {
        OpenSelectedFile();
    }
}

void TVideoForm::PauseButtonClick() {
    // The timer keeps running: the mode is then Paused, not Stopped, so the tick neither moves on
    // nor stops updating the label.
    sendBare(QStringLiteral("pause video"));
    setGlyph(PlayButton, QStringLiteral("play"), &m_playGlyph);
}

void TVideoForm::PlayTimerTimer() {
    // Wraps around: with 3 entries, index 2 gives (2 + 1) % 3 = 0, and no selection (-1) gives 0.
    if (queryMode() == fw::PlayerMode::Stopped) {
        send(QStringLiteral("close video"));
        if (FileList->count() > 0) {
            FileList->setCurrentIndex((FileList->currentIndex() + 1) % FileList->count());
        }
        // This restarts the already running timer; if the open failed, the reads below fail and
        // the label and bar are cleared.
        OpenSelectedFile();
    }
    const auto position = fw::scanInt(send(QStringLiteral("status video position")));
    const auto length = fw::scanInt(send(QStringLiteral("status video length")));
    if (!position || !length) {
        // Nothing open (the next file failed to open): nothing of the file played before.
        showNoPosition();
        return;
    }
    PositionLabel->setText(fw::positionText(*position, *length));
    PaintProgressBar(*position, *length);
}

void TVideoForm::showNoPosition() {
    PositionLabel->setText(QString());
    PaintProgressBar(0, -1);
}

void TVideoForm::FileListChange() {
    // Closing first keeps OpenSelectedFile out of its Paused branch, so the newly chosen file
    // opens rather than the old one resuming.
    sendBare(QStringLiteral("close video"));
    OpenSelectedFile();
}

void TVideoForm::CloseButtonClick() {
    close();
}

void TVideoForm::FormClose() {
    sendBare(QStringLiteral("close video"));
    StopPlayback();
}

void TVideoForm::done(int result) {
    // FormClose may lead back here while closing; the flag skips it then, yet QDialog::done still
    // runs each time.
    if (!m_closing) {
        m_closing = true;
        FormClose();
        m_closing = false;
    }
    QDialog::done(result);
}

void TVideoForm::BackButtonClick() {
    if (!PlayTimer->isActive()) {
        return;
    }
    // Plays again after the seek, so a paused file also restarts from its beginning.
    send(QStringLiteral("seek video to start"));
    send(QStringLiteral("play video window notify"));
}

void TVideoForm::PrevButtonClick() {
    if (!PlayTimer->isActive()) {
        return;
    }
    send(QStringLiteral("seek video to end"));
    send(QStringLiteral("play video window notify"));
}

void TVideoForm::ProgressBarMouseDown(Qt::MouseButtons buttons, int x) {
    seekByBar(buttons, x);
}

void TVideoForm::ProgressBarMouseMove(Qt::MouseButtons buttons, int x) {
    seekByBar(buttons, x);
}

void TVideoForm::seekByBar(Qt::MouseButtons buttons, int x) {
    // Only a left-button press or drag seeks, and only while a file was started.
    if ((buttons & Qt::LeftButton) == 0 || !PlayTimer->isActive()) {
        return;
    }
    const auto length = fw::scanInt(send(QStringLiteral("status video length")));
    if (!length) {
        return; // nothing open: there is no length to seek in
    }
    // Maps x over the bar's width to a position in the file; no target means nothing is sent.
    const auto target = fw::seekPosition(x, *length, ProgressBar->width());
    if (!target) {
        return;
    }
    const int frame = static_cast<int>(*target);
    // Play, seek, play: afterwards the file plays from the target even if it was paused, hence the
    // "stop" glyph, and the bar is painted at once without waiting for the tick.
    send(QStringLiteral("play video window notify"));
    send(QStringLiteral("seek video to %1").arg(frame));
    send(QStringLiteral("play video window notify"));
    PaintProgressBar(frame, *length);
    setGlyph(PlayButton, QStringLiteral("stop"), &m_playGlyph);
}

void TVideoForm::FormResize() {
    const fw::SourceRect source =
        fw::parseSourceRect(send(QStringLiteral("where video source")), 0);
    // With nothing open or no picture, Display keeps its geometry.
    if (static_cast<qint64>(source.width) * source.height <= 0) {
        return;
    }
    FitVideoToWindow(fw::pictureAspect(source.width, source.height));
    putVideo();
}

void TVideoForm::MaximizeButtonClick() {
    // Tag toggles between 0 and 1; the saved bounds are written only when maximizing, so restoring
    // returns to the bounds from before the last maximize.
    Tag = Tag == 0 ? 1 : 0;
    if (Tag == 1) {
        SavedWidth = width();
        SavedHeight = height();
        SavedTop = y();
        SavedLeft = x();
        // The whole virtual desktop, from (0, 0), task bar included.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize desktop = screen != nullptr ? screen->virtualSize() : size();
        setGeometry(0, 0, desktop.width(), desktop.height());
        setGlyph(MaximizeButton, QStringLiteral("normalize"), &m_maximizeGlyph);
    } else {
        setGeometry(SavedLeft, SavedTop, SavedWidth, SavedHeight);
        setGlyph(MaximizeButton, QStringLiteral("maximize"), &m_maximizeGlyph);
    }
    // Refits the picture to the new size and keeps the player above other windows.
    FormResize();
    raise();
}

void TVideoForm::layOutToolBar() {
    const int w = ClientWidth();
    // The tool bar spans the client width; its controls are placed in tool-bar coordinates from
    // that width, so a form 800 wide has w = 792 and a progress bar of 792 - 15 - 11 = 766.
    ToolBar->setGeometry(kSizingFrame, kSizingFrame, w, ToolBar->height());
    FileList->setGeometry(kFileListLeft, FileList->y(), w - kFileListLeft - kFileListRightGap,
                          FileList->height());
    ProgressBar->setGeometry(kProgressBarLeft, ProgressBar->y(),
                             w - kProgressBarLeft - kProgressBarRightGap, ProgressBar->height());
    MaximizeButton->move(w - kMaximizeFromRight, MaximizeButton->y());
    CloseButton->move(w - kCloseFromRight, CloseButton->y());
}

void TVideoForm::resizeEvent(QResizeEvent* event) {
    // The base handler runs first; layout and refit then use the new size.
    QDialog::resizeEvent(event);
    layOutToolBar();
    FormResize();
}

Qt::Edges TVideoForm::frameEdges(QPoint position) const {
    Qt::Edges edges;
    // A point within kSizingFrame pixels of a border: at width 800, x = 797 is at least 796 and
    // counts as the right edge; corners collect two edges.
    if (position.x() < kSizingFrame) {
        edges |= Qt::LeftEdge;
    }
    if (position.x() >= width() - kSizingFrame) {
        edges |= Qt::RightEdge;
    }
    if (position.y() < kSizingFrame) {
        edges |= Qt::TopEdge;
    }
    if (position.y() >= height() - kSizingFrame) {
        edges |= Qt::BottomEdge;
    }
    return edges;
}

void TVideoForm::showFrameCursor(QPoint position) {
    const Qt::Edges edges = frameEdges(position);
    const bool horizontal = (edges & (Qt::LeftEdge | Qt::RightEdge)) != 0;
    const bool vertical = (edges & (Qt::TopEdge | Qt::BottomEdge)) != 0;
    if (horizontal && vertical) {
        // Top-left and bottom-right corners resize along the falling diagonal, the other two along
        // the rising one.
        const bool falling =
            edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
        setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    } else if (horizontal) {
        setCursor(Qt::SizeHorCursor);
    } else if (vertical) {
        setCursor(Qt::SizeVerCursor);
    } else {
        // Restores the inherited cursor in the interior after leaving the frame.
        unsetCursor();
    }
}

void TVideoForm::keyPressEvent(QKeyEvent* event) {
    // No key closes the player: Esc is not the dialog's reject here.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    if (FormKeyDown(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TVideoForm::FormKeyDown(const QKeyEvent* event) {
    // Any action but None is taken and the key is consumed, even when the action does nothing
    // (say, seeking with no file open).
    const fw::PlayerKeyAction action = fw::playerKey(event->key(), event->modifiers());
    switch (action.kind) {
    case fw::PlayerKey::None:
        return false;
    case fw::PlayerKey::PlayStop:
        PlayButtonClick();
        break;
    case fw::PlayerKey::PauseResume:
        PauseOrResume();
        break;
    case fw::PlayerKey::ToStart:
        BackButtonClick();
        break;
    case fw::PlayerKey::ToEnd:
        PrevButtonClick();
        break;
    case fw::PlayerKey::Seek:
        SeekBy(action.amount);
        break;
    case fw::PlayerKey::SelectFile:
        SelectFileBy(action.amount);
        break;
    case fw::PlayerKey::StepFrame:
        StepFrame(action.amount);
        break;
    case fw::PlayerKey::Maximize:
        MaximizeButtonClick();
        break;
    case fw::PlayerKey::Mute:
        ToggleMute();
        break;
    case fw::PlayerKey::Volume:
        ChangeVolume(action.amount);
        break;
    }
    return true;
}

void TVideoForm::DisplayDblClick() {
    MaximizeButtonClick();
}

// As PauseButton while playing, as PlayButton otherwise: a paused file resumes, a stopped
// player plays the selected file.
void TVideoForm::PauseOrResume() {
    if (queryMode() == fw::PlayerMode::Playing) {
        PauseButtonClick();
    } else {
        OpenSelectedFile();
    }
}

// From where the file stands, kept within it; a paused file stays paused at the new place.
void TVideoForm::SeekBy(int milliseconds) {
    // Clamped to the file: at 3000 of 10000, a seek of -5000 goes to 0, and a negative length is
    // treated as 0.
    if (!PlayTimer->isActive()) {
        return;
    }
    const auto position = fw::scanInt(send(QStringLiteral("status video position")));
    const auto length = fw::scanInt(send(QStringLiteral("status video length")));
    if (!position || !length) {
        return; // nothing open
    }
    // Read before the seek, so only a file that was playing is started again afterwards.
    const bool playing = queryMode() == fw::PlayerMode::Playing;
    const qint64 target =
        std::clamp<qint64>(static_cast<qint64>(*position) + milliseconds, 0, std::max(*length, 0));
    send(QStringLiteral("seek video to %1").arg(target));
    if (playing) {
        send(QStringLiteral("play video window notify"));
    }
    PositionLabel->setText(fw::positionText(static_cast<int>(target), *length));
    PaintProgressBar(static_cast<int>(target), *length);
}

// As a notch of the wheel over the file list: no further than its ends.
void TVideoForm::SelectFileBy(int step) {
    // Unlike the timer's advance, this does not wrap: with 5 entries, step +1 from index 4 is
    // ignored.
    const int index = FileList->currentIndex() + step;
    if (index < 0 || index >= FileList->count()) {
        return;
    }
    FileList->setCurrentIndex(index);
    FileListChange();
}

// A step leaves the file paused on the frame it reached.
void TVideoForm::StepFrame(int frames) {
    if (!PlayTimer->isActive() || frames == 0) {
        return;
    }
    // The count is sent positive with a direction: -3 becomes "step video reverse by 3".
    send(frames > 0 ? QStringLiteral("step video by %1").arg(frames)
                    : QStringLiteral("step video reverse by %1").arg(-frames));
    setGlyph(PlayButton, QStringLiteral("play"), &m_playGlyph);
}

void TVideoForm::ToggleMute() {
    // Kept even with no file open, and applied to the next file by applySound.
    m_muted = !m_muted;
    send(m_muted ? QStringLiteral("setaudio video off") : QStringLiteral("setaudio video on"));
}

void TVideoForm::ChangeVolume(int step) {
    // Held between 0 and kFullVolume, so further steps at either end send the same value again.
    m_volume = std::clamp(m_volume + step, 0, fw::kFullVolume);
    send(QStringLiteral("setaudio video volume to %1").arg(m_volume));
}

void TVideoForm::WMLButtonDown(const QPointF& globalPosition) {
    // Where the platform runs the move itself, no tracking state is set.
    if (fw::startPlatformMove(this)) {
        return;
    }
    m_dragging = true;
    m_resizeEdges = {};
    m_dragStart = globalPosition.toPoint();
    m_startGeometry = geometry();
    // The grab keeps move and release events coming after the pointer leaves the window.
    grabMouse();
}

bool TVideoForm::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            break;
        }
        const Qt::Edges edges = frameEdges(mouse->position().toPoint());
        // No edge means a press on the interior, which moves the window.
        if (edges == Qt::Edges()) {
            // Only the form's own surface moves it: a press that a label or a control passed
            // on to its parents is the child's.
            if (childAt(mouse->position().toPoint()) != nullptr) {
                break;
            }
            WMLButtonDown(mouse->globalPosition());
            return true;
        }
        // The sizing frame: our own resize from the press, or the platform's where only it
        // may size windows.
        if (fw::startPlatformResize(this, edges)) {
            return true;
        }
        m_dragging = true;
        m_resizeEdges = edges;
        m_dragStart = mouse->globalPosition().toPoint();
        m_startGeometry = geometry();
        grabMouse();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_dragging) {
            showFrameCursor(mouse->position().toPoint());
            break;
        }
        // Measured from the press and applied to the start geometry, not from the last move, so
        // errors do not accumulate.
        const QPoint delta = mouse->globalPosition().toPoint() - m_dragStart;
        if (m_resizeEdges == Qt::Edges()) {
            move(m_startGeometry.topLeft() + delta);
            return true;
        }
        QRect g = m_startGeometry;
        if (m_resizeEdges & Qt::LeftEdge) {
            // Opposite edges stay put and the minimum size holds: with left 100, right 899 and a
            // 400-pixel minimum width, the left edge stops at 899 + 1 - 400 = 500.
            g.setLeft(std::min(g.left() + delta.x(), g.right() + 1 - minimumWidth()));
        }
        if (m_resizeEdges & Qt::RightEdge) {
            g.setRight(std::max(g.right() + delta.x(), g.left() + minimumWidth() - 1));
        }
        if (m_resizeEdges & Qt::TopEdge) {
            g.setTop(std::min(g.top() + delta.y(), g.bottom() + 1 - minimumHeight()));
        }
        if (m_resizeEdges & Qt::BottomEdge) {
            g.setBottom(std::max(g.bottom() + delta.y(), g.top() + minimumHeight() - 1));
        }
        setGeometry(g);
        return true;
    }
    case QEvent::MouseButtonRelease:
        // Only the left button ends a drag; other releases go on to the dialog.
        if (m_dragging && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_dragging = false;
            releaseMouse();
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::event(event);
}
