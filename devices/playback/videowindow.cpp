#include "videowindow.h"

#include <mpv/render.h>

#include <QMouseEvent>
#include <QPainter>

#include <mutex>
#include <set>

namespace fw {

namespace {

// Where mpv renders into our image: 4 bytes a pixel, B G R and one unused, as QImage::Format_RGB32
// lays a pixel out in memory on little-endian machines.
constexpr const char* kRenderFormat = "bgr0";
// HDR pictures: R, G, B and A in 16 bits each, as QImage::Format_RGBA64; with mpv's scaler left
// to libswscale (no zimg) they keep the stream's coding, which HdrDisplayMapper maps. Named as mpv
// names it back: under another name ("rgba64") it sets its scaler up anew for every picture.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char* kCodedRenderFormat = "rgba64le";
#else
constexpr const char* kCodedRenderFormat = "rgba64be";
#endif

// Callbacks arrive on mpv's threads and may only queue work for the user-interface thread, and
// only to a window that still exists: windows are entered here while they live.
std::mutex liveMutex;
std::set<const VideoWindow*> liveWindows;

} // namespace

VideoWindow::VideoWindow(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    std::lock_guard lock(liveMutex);
    liveWindows.insert(this);
}

VideoWindow::~VideoWindow() {
    forget();
}

void VideoWindow::forget() {
    std::lock_guard lock(liveMutex);
    liveWindows.erase(this);
}

void VideoWindow::setHdr(std::optional<HdrTransfer> transfer) {
    m_hdr.reset();
    if (transfer) {
        m_hdr.emplace(*transfer);
    }
}

void VideoWindow::setDestination(const QRect& destination) {
    m_destination = destination;
    render(true);
}

void VideoWindow::render(bool force) {
    if (m_context == nullptr) {
        return;
    }
    const bool fresh = (mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME) != 0;
    if (!fresh && !force) {
        return;
    }
    const QSize size = m_destination.isEmpty() ? this->size() : m_destination.size();
    if (size.isEmpty()) {
        return;
    }
    if (m_frame.size() != size) {
        m_frame = QImage(size, QImage::Format_RGB32);
        m_frame.fill(Qt::black);
    }
    QImage& canvas = m_hdr ? m_coded : m_frame;
    if (m_hdr && m_coded.size() != size) {
        m_coded = QImage(size, QImage::Format_RGBA64);
    }
    int renderSize[2] = {size.width(), size.height()};
    size_t stride = static_cast<size_t>(canvas.bytesPerLine());
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, renderSize},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>(m_hdr ? kCodedRenderFormat : kRenderFormat)},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, canvas.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_context, params);
    if (m_hdr) {
        m_hdr->map(m_coded, m_frame);
    }
    update();
}

void VideoWindow::onUpdate(void* opaque) {
    auto* window = static_cast<VideoWindow*>(opaque);
    std::lock_guard lock(liveMutex);
    if (liveWindows.count(window) != 0) {
        QMetaObject::invokeMethod(
            window, [window] { window->render(false); }, Qt::QueuedConnection);
    }
}

void VideoWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isNull()) {
        const QRect target = m_destination.isEmpty() ? rect() : m_destination;
        painter.drawImage(target.topLeft(), m_frame);
    }
}

void VideoWindow::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void VideoWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    event->ignore();
}

} // namespace fw
