/*
 * Turns a negative FFmpeg error code into text with av_strerror, into a buffer of FFmpeg's maximum
 * message size.
 */
#include "ffmpeg.h"

extern "C" {
#include <libavutil/error.h>
}

namespace fw::av {

QString errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace fw::av
