#include "soundoutput.h"

#include "playbackdevice.h"

#include <mpv/client.h>

#include <QFileInfo>
#include <QString>

#include <memory>
#include <utility>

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

// Whether the sound server's only outputs are null sinks, as on a machine without sound
// hardware: nothing there can be heard, and a new stream on such a sink is held for up to two
// seconds (the sink's idle period) before it starts, and the picture with it.
bool onlyNullSinks() {
    std::unique_ptr<mpv_handle, MpvDeleter> probe(mpv_create());
    if (!probe) {
        return false;
    }
    for (const auto& [name, value] : {std::pair{"config", "no"},
                                      {"terminal", "no"},
                                      {"msg-level", "all=no"},
                                      {"vo", "null"},
                                      {"video", "no"},
                                      {"idle", "yes"}}) {
        mpv_set_option_string(probe.get(), name, value);
    }
    if (mpv_initialize(probe.get()) < 0) {
        return false;
    }
    // The list asks every output mpv has, PipeWire's too: keep its client library quiet.
    const bool quietPipewire = !qEnvironmentVariableIsSet("PIPEWIRE_DEBUG");
    if (quietPipewire) {
        qputenv("PIPEWIRE_DEBUG", "0");
    }
    mpv_node list{};
    const bool listed =
        mpv_get_property(probe.get(), "audio-device-list", MPV_FORMAT_NODE, &list) >= 0;
    if (quietPipewire) {
        qunsetenv("PIPEWIRE_DEBUG");
    }
    if (!listed) {
        return false;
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
    int serverSinks = 0;
    int nullSinks = 0;
    for (int i = 0; list.format == MPV_FORMAT_NODE_ARRAY && i < list.u.list->num; ++i) {
        const QByteArray name = text(list.u.list->values[i], "name");
        const QByteArray description = text(list.u.list->values[i], "description");
        if (name.startsWith("pulse/") || name.startsWith("pipewire/")) {
            ++serverSinks;
            const bool isNull = name.endsWith("/auto_null") || description == "Dummy Output" ||
                                description == "Null Output";
            nullSinks += isNull ? 1 : 0;
        }
    }
    mpv_free_node_contents(&list);
    return serverSinks > 0 && nullSinks == serverSinks;
}

} // namespace

// The outputs for the next open: the one set for tests, else our own choice, asked of the sound
// server once a run.
QByteArray audioOutputs() {
    if (!audioOutput().isEmpty()) {
        return audioOutput().toUtf8();
    }
    static const QByteArray chosen = onlyNullSinks() ? QByteArray("null") : soundOutputs();
    return chosen;
}

void setPlaybackAudioOutput(const QString& output) {
    audioOutput() = output;
}

} // namespace fw
