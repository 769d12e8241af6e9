#pragma once

// The playback device's picture window inside the player's panel: it shows the pictures mpv
// renders, in the destination rectangle, black around it. Presses on the picture stay here.

#include "hdrdisplay.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <optional>

struct mpv_render_context;

namespace fw {

class VideoWindow final : public QWidget {
public:
    explicit VideoWindow(QWidget* parent);
    ~VideoWindow() override;

    // No callback reaches this window from now on.
    void forget();

    void setRenderContext(mpv_render_context* context) { m_context = context; }
    // HDR pictures come from mpv still coded as the stream is, in 16 bits, and are mapped to SDR
    // here as the strips map them; SDR pictures come ready to show.
    void setHdr(std::optional<HdrTransfer> transfer);
    void setDestination(const QRect& destination);

    // Renders the current picture when mpv has a new one (or always, when forced).
    void render(bool force);

    // mpv's update callback (on mpv's thread): queues a render on the window's thread, while the
    // window lives.
    static void onUpdate(void* opaque);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override { render(true); }
    void mousePressEvent(QMouseEvent* event) override;
    // The picture panel's own: a double click on the picture maximizes the player.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    mpv_render_context* m_context = nullptr;
    QRect m_destination;
    QImage m_frame;
    std::optional<HdrDisplayMapper> m_hdr;
    QImage m_coded; // an HDR picture as mpv gives it
};

} // namespace fw
