#pragma once

#include "mcilayer.h"

#include <QString>

#include <memory>

namespace fw {

// The playback device: a video device over libmpv for the player. "open ... style child parent
// N" opens the file with its picture confined to the window registered under N (see
// windowregistry.h); it then answers "put video destination at", "put video window at",
// "play video", "play video window notify", "pause video", "resume video", "seek video to N" /
// "to start" / "to end", "status video mode" / "position" / "length" and "where video source",
// in milliseconds; and for the keys, "step video [reverse] [by N]" (frames, leaving the file
// paused), "setaudio video volume to N" (0 to 1000), "setaudio video off" / "on" (mute) with
// "status video volume" / "audio". At the end of a file the mode is "stopped" and the last picture
// stays shown. Null when the file is not a regular file, the window is unknown, or mpv cannot load
// it in time.
std::unique_ptr<MciDevice> openPlaybackDevice(const MciOpenRequest& request);

// mpv's audio output for every device opened from now on; empty for the program's own choice
// (PipeWire where it runs, then PulseAudio, ALSA, and silence; silence alone where the sound
// server has nothing but null sinks). Tests play without sound through "null".
void setPlaybackAudioOutput(const QString& output);

// Makes the program's own choice of sound output now instead of at the first open. The choice
// asks mpv for every sound device, with PipeWire's client library kept quiet through the
// environment, which may only be written while no other thread runs: call it in main(), before
// any thread starts. Made later, it leaves the environment alone.
void chooseSoundOutput();

// Bounds the C library's malloc arenas for a process that plays files: every open starts mpv's
// threads anew, and with an arena for each of them the memory they free is never reused. Call it
// first thing in main(), before any thread starts.
void limitMemoryArenas();

} // namespace fw
