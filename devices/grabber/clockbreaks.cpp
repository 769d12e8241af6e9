#include "clockbreaks.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace fw {

namespace {

// Below this many bytes between two probes, the packets between them are read one by one.
constexpr int64_t kReadThrough = 256 * 1024;
// Packets read past a break to find the earliest picture on its clock, and before it the latest.
constexpr int kAround = 16;
// Most packets read through between two probes: a damaged file is not read to its end.
constexpr int kMostReadThrough = 4000;

bool agree(const StampedPacket& a, const StampedPacket& b, const ClockLimits& limits) {
    const int64_t step = b.ts - a.ts;
    const double holds = static_cast<double>(b.pos - a.pos) * limits.ticksPerByte;
    return step >= -limits.back &&
           static_cast<double>(step) <= static_cast<double>(limits.leap) + holds;
}

std::optional<StampedPacket> probe(const StampReader& read, int64_t pos) {
    const std::vector<StampedPacket> found = read(pos, pos, 1);
    if (found.empty()) {
        return std::nullopt;
    }
    return found.front();
}

class BreakFinder {
public:
    BreakFinder(const StampReader& read, const ClockLimits& limits)
        : m_read(read)
        , m_limits(limits) {}

    // The breaks between two samples that disagree; depth bounds the probes of a file whose
    // every stretch disagrees with the next.
    void between(StampedPacket a, StampedPacket b, int depth = 0) {
        if (depth > 8) {
            return;
        }
        while (b.pos - a.pos > kReadThrough) {
            const std::optional<StampedPacket> mid = probe(m_read, a.pos + (b.pos - a.pos) / 2);
            if (!mid || mid->pos >= b.pos || mid->pos <= a.pos) {
                break;
            }
            if (!agree(a, *mid, m_limits)) {
                // A break before mid, and maybe another after it.
                if (!agree(*mid, b, m_limits)) {
                    between(*mid, b, depth + 1);
                }
                b = *mid;
            } else if (!agree(*mid, b, m_limits)) {
                a = *mid;
            } else {
                // Each half keeps its clock: the slack of either hid a short gap, kept.
                return;
            }
        }
        readThrough(a, b);
    }

    std::vector<ClockBreak> take() {
        std::sort(m_breaks.begin(), m_breaks.end(),
                  [](const ClockBreak& x, const ClockBreak& y) { return x.pos < y.pos; });
        m_breaks.erase(
            std::unique(m_breaks.begin(), m_breaks.end(),
                        [](const ClockBreak& x, const ClockBreak& y) { return x.pos == y.pos; }),
            m_breaks.end());
        return std::move(m_breaks);
    }

private:
    // Reads the packets from a on to past b and notes every step that breaks the clock.
    void readThrough(const StampedPacket& a, const StampedPacket& b) {
        std::vector<StampedPacket> packets = m_read(a.pos, b.pos + 1, kMostReadThrough);
        // On past b, for the first pictures after a break at its end.
        const std::vector<StampedPacket> after = m_read(b.pos + 1, INT64_MAX, kAround);
        packets.insert(packets.end(), after.begin(), after.end());
        for (size_t i = 1; i < packets.size(); ++i) {
            const int64_t step = packets[i].ts - packets[i - 1].ts;
            if (step >= -m_limits.back && step <= m_limits.leap) {
                continue;
            }
            ClockBreak found;
            found.pos = packets[i].pos;
            found.endBefore = INT64_MIN;
            for (size_t k = i > static_cast<size_t>(kAround) ? i - kAround : 0; k < i; ++k) {
                found.endBefore = std::max(found.endBefore, packets[k].pts + packets[k].duration);
            }
            found.startAfter = INT64_MAX;
            for (size_t k = i; k < std::min(packets.size(), i + kAround); ++k) {
                // Only pictures on the new clock: a second break may follow closely.
                if (k > i && std::llabs(packets[k].ts - packets[k - 1].ts) > m_limits.leap) {
                    break;
                }
                found.startAfter = std::min(found.startAfter, packets[k].pts);
            }
            m_breaks.push_back(found);
        }
    }

    const StampReader& m_read;
    const ClockLimits& m_limits;
    std::vector<ClockBreak> m_breaks;
};

} // namespace

std::vector<ClockBreak> findClockBreaks(const StampReader& read, int64_t fileSize,
                                        const ClockLimits& limits, int spots) {
    std::vector<StampedPacket> samples;
    for (int k = 0; k <= spots; ++k) {
        // The last spot is the end of the file, less what its last packets take.
        const int64_t pos =
            k < spots ? fileSize * k / spots : std::max<int64_t>(0, fileSize - kReadThrough / 4);
        const std::optional<StampedPacket> sample = probe(read, pos);
        if (sample && (samples.empty() || sample->pos > samples.back().pos)) {
            samples.push_back(*sample);
        }
    }
    BreakFinder finder(read, limits);
    for (size_t i = 1; i < samples.size(); ++i) {
        if (!agree(samples[i - 1], samples[i], limits)) {
            finder.between(samples[i - 1], samples[i]);
        }
    }
    return finder.take();
}

std::vector<ClockPart> joinParts(const std::vector<ClockBreak>& breaks, int64_t firstTs) {
    std::vector<ClockPart> parts{ClockPart{0, 0, firstTs}};
    for (const ClockBreak& b : breaks) {
        if (b.endBefore == INT64_MIN || b.startAfter == INT64_MAX || b.pos <= parts.back().pos) {
            continue;
        }
        const int64_t end = b.endBefore + parts.back().offset;
        parts.push_back(ClockPart{b.pos, end - b.startAfter, end});
    }
    return parts;
}

} // namespace fw
