#pragma once

#include <QImage>

#include <functional>

namespace fw {

// Drawing surfaces that the video devices draw frames into, by number: a command carries the
// number ("update video hdc 7"), never a pointer. An image's owner registers it for as long as
// a device may draw into it. Numbers are never reused within a run, so a stale number finds
// nothing instead of someone else's image. Safe to use from several threads.
class SurfaceRegistry {
public:
    static SurfaceRegistry& instance();

    qint64 add(QImage* image);
    void remove(qint64 handle);

    // Runs draw on the image registered under handle while no one can remove it; false when
    // there is no such surface.
    bool withSurface(qint64 handle, const std::function<void(QImage&)>& draw);

private:
    SurfaceRegistry() = default;
};

// Registers an image as a surface for the lifetime of this object.
class SurfaceRegistration {
public:
    explicit SurfaceRegistration(QImage* image)
        : m_handle(SurfaceRegistry::instance().add(image)) {}
    ~SurfaceRegistration() { SurfaceRegistry::instance().remove(m_handle); }
    SurfaceRegistration(const SurfaceRegistration&) = delete;
    SurfaceRegistration& operator=(const SurfaceRegistration&) = delete;

    qint64 handle() const { return m_handle; }

private:
    qint64 m_handle;
};

} // namespace fw
