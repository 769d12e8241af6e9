#include "nalunits.h"

namespace fw {

namespace {

constexpr int kSliceNonIdr = 1;
constexpr int kSliceIdr = 5;

enum class Unit { Other, ReferenceSlice, NonReferenceSlice, Malformed };

Unit classify(uint8_t header) {
    if ((header & 0x80) != 0) {
        return Unit::Malformed; // forbidden_zero_bit
    }
    const int type = header & 0x1f;
    if (type < kSliceNonIdr || type > kSliceIdr) {
        return Unit::Other;
    }
    return ((header >> 5) & 3) == 0 ? Unit::NonReferenceSlice : Unit::ReferenceSlice;
}

} // namespace

bool isNonReferenceH264(const uint8_t* data, std::size_t size, int lengthSize) {
    if (data == nullptr || lengthSize < 0 || lengthSize > 4) {
        return false;
    }
    Unit firstSlice = Unit::Other;
    const auto see = [&firstSlice](uint8_t header) {
        const Unit unit = classify(header);
        if (unit == Unit::Malformed) {
            return false;
        }
        if (firstSlice == Unit::Other) {
            firstSlice = unit;
        }
        return true;
    };
    if (lengthSize > 0) {
        // Every unit is looked at: lengths that do not add up to the packet mean the data is
        // not in this form, and nothing it seems to say is trusted.
        std::size_t pos = 0;
        while (pos < size) {
            if (size - pos < static_cast<std::size_t>(lengthSize)) {
                return false;
            }
            std::size_t length = 0;
            for (int i = 0; i < lengthSize; ++i) {
                length = (length << 8) | data[pos++];
            }
            if (length == 0 || length > size - pos || !see(data[pos])) {
                return false;
            }
            pos += length;
        }
    } else {
        // Start codes: 00 00 01 before every unit (a leading zero byte makes the four-byte
        // form); the payload never holds the sequence.
        for (std::size_t pos = 0; pos + 3 < size; ++pos) {
            if (data[pos] == 0 && data[pos + 1] == 0 && data[pos + 2] == 1) {
                if (!see(data[pos + 3])) {
                    return false;
                }
                pos += 2;
            }
        }
    }
    return firstSlice == Unit::NonReferenceSlice;
}

int h264LengthSize(const uint8_t* extradata, std::size_t size) {
    // configurationVersion 1, then profile, compatibility and level, then 6 reserved bits and
    // lengthSizeMinusOne.
    if (extradata == nullptr || size < 7 || extradata[0] != 1) {
        return 0;
    }
    const int lengthSize = (extradata[4] & 3) + 1;
    return lengthSize == 3 ? -1 : lengthSize;
}

} // namespace fw
