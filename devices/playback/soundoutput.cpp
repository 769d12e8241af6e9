#include "soundoutput.h"

#include "playbackdevice.h"

#include <mpv/client.h>

#include <QFileInfo>
#include <QString>

#include <dirent.h>

#include <memory>
#include <utility>
#include <vector>

namespace fw {

namespace {

struct MpvDeleter {
    void operator()(mpv_handle* handle) const { mpv_terminate_destroy(handle); }
};

// The output set for the tests; empty for the program's own choice.
QString& audioOutput() {
    static QString output;
    return output;
}

// The audio outputs mpv may try, in order. PipeWire's client library prints complaints on stderr
// where no PipeWire server runs, so it is asked only where its socket is; "null" last keeps the
// clock of a file's sound running on a machine without any sound output, so that a file without
// a picture still ends and the player moves on.
QByteArray soundOutputs() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString remote = qEnvironmentVariable("PIPEWIRE_REMOTE", QStringLiteral("pipewire-0"));
    const bool pipewire = !runtime.isEmpty() && QFileInfo::exists(runtime + u'/' + remote);
    return pipewire ? "pipewire,pulse,alsa,null" : "pulse,alsa,null";
}

// Whether this process runs no thread but the calling one: the environment may be written only
// then, as any other thread may read it at any time (mpv's, the sound libraries', Qt's).
bool onlyThread() {
    const std::unique_ptr<DIR, int (*)(DIR*)> tasks(::opendir("/proc/self/task"), &::closedir);
    if (!tasks) {
        return false;
    }
    int threads = 0;
    while (const dirent* entry = ::readdir(tasks.get())) {
        threads += entry->d_name[0] != '.' ? 1 : 0;
    }
    return threads == 1;
}

// The audio devices mpv finds, each "name" ("pulse/auto_null") with its "description".
std::vector<std::pair<QByteArray, QByteArray>> audioDevices() {
    std::vector<std::pair<QByteArray, QByteArray>> devices;
    std::unique_ptr<mpv_handle, MpvDeleter> probe(mpv_create());
    if (!probe) {
        return devices;
    }
    for (const auto& [name, value] : {std::pair{"config", "no"},
                                      {"terminal", "no"},
                                      {"msg-level", "all=no"},
                                      {"vo", "null"},
                                      {"video", "no"},
                                      {"idle", "yes"}}) {
        mpv_set_option_string(probe.get(), name, value);
    }
    mpv_node list{};
    if (mpv_initialize(probe.get()) < 0 ||
        mpv_get_property(probe.get(), "audio-device-list", MPV_FORMAT_NODE, &list) < 0) {
        return devices;
    }
    // Each device is a map with a "name" ("pulse/auto_null") and a "description".
    const auto text = [](const mpv_node& device, const char* key) {
        for (int k = 0; device.format == MPV_FORMAT_NODE_MAP && k < device.u.list->num; ++k) {
            const mpv_node& value = device.u.list->values[k];
            if (qstrcmp(device.u.list->keys[k], key) == 0 && value.format == MPV_FORMAT_STRING) {
                return QByteArray(value.u.string);
            }
        }
        return QByteArray();
    };
    for (int i = 0; list.format == MPV_FORMAT_NODE_ARRAY && i < list.u.list->num; ++i) {
        devices.emplace_back(text(list.u.list->values[i], "name"),
                             text(list.u.list->values[i], "description"));
    }
    mpv_free_node_contents(&list);
    return devices;
}

// Whether the sound server's only outputs are null sinks, as on a machine without sound
// hardware: nothing there can be heard, and a new stream on such a sink is held for up to two
// seconds (the sink's idle period) before it starts, and the picture with it.
bool onlyNullSinks() {
    // The list asks every output mpv has, PipeWire's too, whose client library complains on
    // stderr where no PipeWire server runs: it is kept quiet through its environment, where no
    // other thread runs to read the environment meanwhile. The probe's threads are gone when
    // audioDevices returns.
    const bool quietPipewire = !qEnvironmentVariableIsSet("PIPEWIRE_DEBUG") && onlyThread();
    if (quietPipewire) {
        qputenv("PIPEWIRE_DEBUG", "0");
    }
    const auto devices = audioDevices();
    // Should a library have left a thread of its own behind, the setting stays.
    if (quietPipewire && onlyThread()) {
        qunsetenv("PIPEWIRE_DEBUG");
    }
    int serverSinks = 0;
    int nullSinks = 0;
    for (const auto& [name, description] : devices) {
        if (name.startsWith("pulse/") || name.startsWith("pipewire/")) {
            ++serverSinks;
            const bool isNull = name.endsWith("/auto_null") || description == "Dummy Output" ||
                                description == "Null Output";
            nullSinks += isNull ? 1 : 0;
        }
    }
    return serverSinks > 0 && nullSinks == serverSinks;
}

// The program's own choice, made once a run.
const QByteArray& chosenOutputs() {
    static const QByteArray chosen = onlyNullSinks() ? QByteArray("null") : soundOutputs();
    return chosen;
}

} // namespace

// The outputs for the next open: the one set for tests, else our own choice, asked of the sound
// server once a run (at the program's start, see chooseSoundOutput).
QByteArray audioOutputs() {
    if (!audioOutput().isEmpty()) {
        return audioOutput().toUtf8();
    }
    return chosenOutputs();
}

void chooseSoundOutput() {
    chosenOutputs();
}

void setPlaybackAudioOutput(const QString& output) {
    audioOutput() = output;
}

} // namespace fw
