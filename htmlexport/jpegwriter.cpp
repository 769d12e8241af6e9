#include "jpegwriter.h"

#include "fileerror.h"
#include "safewrite.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <jpeglib.h>
}

namespace fw {

namespace {

// libjpeg reports errors through error_exit, whose default ends the process. Ours jumps back
// into encode() with the message; no C++ object lives in the frames the jump crosses.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    longjmp(errors->jump, 1);
}

// Encodes rows of 24-bit RGB into a buffer that libjpeg allocates (*out, *outSize; the caller
// frees it). Only trivial locals: longjmp skips no destructor.
bool encode(const unsigned char* pixels, int stride, int width, int height, int quality,
            unsigned char** out, unsigned long* outSize, char* message) {
    jpeg_compress_struct cinfo;
    ErrorManager errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = errorExit;
    errors.message[0] = '\0';
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        std::memcpy(message, errors.message, JMSG_LENGTH_MAX);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(cinfo.next_scanline) *
                                                         static_cast<size_t>(stride));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// The buffer libjpeg allocated for its output.
struct JpegBuffer {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    ~JpegBuffer() { std::free(data); }
};

} // namespace

void writeJpeg(const QImage& image, const QString& path, int quality) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull() || rgb.width() <= 0 || rgb.height() <= 0) {
        throw FileError::cannotCreate(path, QStringLiteral("The image is empty"));
    }
    JpegBuffer buffer;
    char message[JMSG_LENGTH_MAX] = {};
    if (!encode(rgb.constBits(), static_cast<int>(rgb.bytesPerLine()), rgb.width(), rgb.height(),
                quality, &buffer.data, &buffer.size, message)) {
        throw FileError::cannotCreate(path, QString::fromLocal8Bit(message));
    }
    // Written like every other file: an old image stays until the new one is complete.
    writeFileReplacing(path, QByteArray::fromRawData(reinterpret_cast<const char*>(buffer.data),
                                                     static_cast<qsizetype>(buffer.size)));
}

} // namespace fw
