/*
 * Keeps one mutex-guarded map from number to image, shared by every caller. add hands out rising
 * numbers, remove drops them, and withSurface draws while the lock is held.
 */
#include "surfaces.h"

#include <map>
#include <mutex>

namespace fw {

namespace {

std::mutex registryMutex;
std::map<qint64, QImage*> registered;
qint64 lastHandle = 0;

} // namespace

SurfaceRegistry& SurfaceRegistry::instance() {
    static SurfaceRegistry registry;
    return registry;
}

qint64 SurfaceRegistry::add(QImage* image) {
    std::lock_guard lock(registryMutex);
    // Pre-increment makes the first handle 1 and each later one larger, so a removed number is
    // never handed out again.
    registered[++lastHandle] = image;
    return lastHandle;
}

void SurfaceRegistry::remove(qint64 handle) {
    std::lock_guard lock(registryMutex);
    registered.erase(handle);
}

bool SurfaceRegistry::withSurface(qint64 handle, const std::function<void(QImage&)>& draw) {
    std::lock_guard lock(registryMutex);
    const auto it = registered.find(handle);
    if (it == registered.end() || it->second == nullptr) {
        return false;
    }
    // draw runs under the lock, so a remove of this handle waits until draw returns; a draw that
    // calls back into the registry would block on this same mutex.
    draw(*it->second);
    return true;
}

} // namespace fw
