#pragma once

#include <cstddef>
#include <cstdint>

namespace fw {

// Whether an H.264 access unit holds a picture that no other picture refers to: nal_ref_idc is
// 0 on its first slice. Such packets may be left out of decoding without changing any other
// picture. lengthSize is the size of each NAL unit's length prefix as MP4 and Matroska store
// them (1, 2 or 4 bytes), or 0 for start codes (transport and program streams, raw files).
// False when the data holds no slice or is malformed.
bool isNonReferenceH264(const uint8_t* data, std::size_t size, int lengthSize);

// The length prefix size an H.264 decoder configuration ("avcC") declares, 0 when the extradata
// is not one (the stream then uses start codes), -1 for a size that is not allowed.
int h264LengthSize(const uint8_t* extradata, std::size_t size);

} // namespace fw
