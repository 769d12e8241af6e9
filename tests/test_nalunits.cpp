#include "nalunits.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// NAL unit headers: nal_ref_idc in bits 5-6, the type in bits 0-4.
constexpr uint8_t kSei = 0x06;
constexpr uint8_t kSps = 0x67;
constexpr uint8_t kRefSlice = 0x41;    // ref_idc 2, non-IDR slice
constexpr uint8_t kNonRefSlice = 0x01; // ref_idc 0, non-IDR slice
constexpr uint8_t kIdr = 0x65;         // ref_idc 3, IDR slice

// Units with 4-byte length prefixes, each a header and two payload bytes.
Bytes prefixed(std::initializer_list<uint8_t> headers, int lengthSize = 4) {
    Bytes out;
    for (uint8_t header : headers) {
        for (int i = lengthSize - 1; i >= 0; --i) {
            out.push_back(static_cast<uint8_t>((3 >> (8 * i)) & 0xff));
        }
        out.insert(out.end(), {header, 0x9a, 0x40});
    }
    return out;
}

// Units after start codes, the first one in the four-byte form.
Bytes startCoded(std::initializer_list<uint8_t> headers) {
    Bytes out{0};
    for (uint8_t header : headers) {
        out.insert(out.end(), {0, 0, 1, header, 0x9a, 0x40});
    }
    return out;
}

TEST(NalUnits, NonReferencePictures) {
    const struct {
        const char* what;
        Bytes data;
        int lengthSize;
        bool nonReference;
    } cases[] = {
        {"non-reference slice after an SEI", prefixed({kSei, kNonRefSlice}), 4, true},
        {"reference slice", prefixed({kSei, kRefSlice}), 4, false},
        {"IDR slice", prefixed({kSps, kIdr}), 4, false},
        {"the first slice decides", prefixed({kRefSlice, kNonRefSlice}), 4, false},
        {"two-byte prefixes", prefixed({kNonRefSlice}, 2), 2, true},
        {"one-byte prefixes", prefixed({kSei, kNonRefSlice}, 1), 1, true},
        {"no slice at all", prefixed({kSps, kSei}), 4, false},
        {"start codes", startCoded({kSei, kNonRefSlice}), 0, true},
        {"start codes, reference", startCoded({kSei, kRefSlice}), 0, false},
        {"empty", {}, 4, false},
        {"a length past the end", {0, 0, 0, 9, kNonRefSlice, 0}, 4, false},
        {"a zero length", {0, 0, 0, 0, 0, 0, 0, 1, kNonRefSlice}, 4, false},
        {"a stray byte after the last unit",
         [] {
             Bytes b = prefixed({kNonRefSlice});
             b.push_back(0);
             return b;
         }(),
         4, false},
        {"forbidden bit set", prefixed({0x81}), 4, false},
        // Start codes read as if length-prefixed: 00 00 00 01 is a length of 1, and the rest
        // does not add up, so nothing is taken from it.
        {"start codes read as prefixed", startCoded({kSei, kNonRefSlice}), 4, false},
        {"a prefix size that cannot be", prefixed({kNonRefSlice}), -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fw::isNonReferenceH264(c.data.data(), c.data.size(), c.lengthSize),
                  c.nonReference)
            << c.what;
    }
}

TEST(NalUnits, LengthSizeFromTheDecoderConfiguration) {
    const Bytes avcc{1, 0x64, 0, 0x1f, 0xff, 0xe1, 0};
    EXPECT_EQ(fw::h264LengthSize(avcc.data(), avcc.size()), 4);
    Bytes two = avcc;
    two[4] = 0xfd;
    EXPECT_EQ(fw::h264LengthSize(two.data(), two.size()), 2);
    Bytes three = avcc;
    three[4] = 0xfe;
    EXPECT_EQ(fw::h264LengthSize(three.data(), three.size()), -1);
    const Bytes annexB{0, 0, 0, 1, kSps, 0x64, 0};
    EXPECT_EQ(fw::h264LengthSize(annexB.data(), annexB.size()), 0);
    EXPECT_EQ(fw::h264LengthSize(avcc.data(), 4), 0);
    EXPECT_EQ(fw::h264LengthSize(nullptr, 0), 0);
}

} // namespace
