// What a catalogue says of each video, and what an export keeps for the next update: plain data.
#include "keptcatalogue.h"
#include "videofacts.h"

#include <gtest/gtest.h>

namespace {

TEST(VideoFacts, AsPeopleReadThem) {
    const struct {
        qint64 bytes;
        const char* text;
    } sizes[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1.0 KB"},
        {1800, "1.8 KB"},
        {9949, "9.9 KB"},
        {9950, "10 KB"},
        {999499, "999 KB"},
        {999500, "1.0 MB"},
        {1'800'000'000, "1.8 GB"},
        {4'700'000'000'000, "4.7 TB"},
    };
    for (const auto& size : sizes) {
        EXPECT_EQ(fw::fileSizeText(size.bytes), QString::fromUtf8(size.text)) << size.bytes;
    }
    const struct {
        qint64 num, den;
        const char* text;
    } rates[] = {{25, 1, "25 fps"},
                 {30000, 1001, "29.97 fps"},
                 {24000, 1001, "23.98 fps"},
                 {50, 1, "50 fps"},
                 {15, 2, "7.5 fps"}};
    for (const auto& rate : rates) {
        EXPECT_EQ(fw::frameRateText(rate.num, rate.den), QString::fromUtf8(rate.text));
    }
    const struct {
        qint64 ms;
        const char* duration;
        const char* cell;
    } times[] = {{0, "0:00:00", "0:00"},          {59999, "0:00:59", "0:59"},
                 {61000, "0:01:01", "1:01"},      {3599999, "0:59:59", "59:59"},
                 {3600000, "1:00:00", "1:00:00"}, {36000000 * 3, "30:00:00", "30:00:00"}};
    for (const auto& time : times) {
        EXPECT_EQ(fw::durationText(time.ms), QString::fromUtf8(time.duration));
        EXPECT_EQ(fw::cellTimeText(time.ms), QString::fromUtf8(time.cell));
    }
}

// The device's reply read back; what is no reply is nothing, fields it does not know are left
// out of the line.
TEST(VideoFacts, DeviceReply) {
    fw::VideoFacts facts;
    facts.durationMs = 5400000;
    facts.width = 1920;
    facts.height = 1080;
    facts.rateNum = 30000;
    facts.rateDen = 1001;
    facts.codec = QStringLiteral("hevc");
    EXPECT_EQ(fw::parseVideoFacts(fw::videoFactsReply(facts)), facts);
    facts.fileSize = 1'800'000'000;
    EXPECT_EQ(fw::videoFactsLine(facts),
              QStringLiteral("1:30:00 · 1920×1080 · 29.97 fps · hevc · 1.8 GB"));
    EXPECT_EQ(fw::videoFactsLine(*fw::parseVideoFacts(QStringLiteral("codec mjpeg"))),
              QStringLiteral("mjpeg"));
    for (const char* bad : {"", "duration", "duration x", "rate 25/0", "size 1", "colour red"}) {
        EXPECT_FALSE(fw::parseVideoFacts(QString::fromLatin1(bad))) << bad;
    }
}

// What an export keeps reads back as written, names of any bytes included; anything else (an
// older form, a damaged file) is nothing, and the export builds afresh.
TEST(KeptCatalogue, RoundTripAndDamage) {
    fw::KeptCatalogue kept;
    kept.options = QStringLiteral("framewick-export 0.8 mode=exact width=600 quality=50");
    fw::KeptEntry plain;
    plain.path = "/v/a.mp4";
    plain.stamp = {123456, 1'700'000'000'123'456'789};
    plain.facts = fw::parseVideoFacts(QStringLiteral("duration 1000 size 320 240 codec h264"));
    plain.facts->fileSize = plain.stamp.size;
    fw::KeptEntry odd;
    odd.path = QByteArray("/v/tab\there\nnew line %41 \xFF\xFE.avi");
    odd.stamp = {-1, 0};
    odd.noPicture = QStringLiteral("cannot open");
    kept.entries = {plain, odd};
    const QByteArray text = fw::keptCatalogueText(kept);
    EXPECT_EQ(fw::parseKeptCatalogue(text), kept);
    EXPECT_EQ(text.count('\n'), 4);

    for (const QByteArray& damaged :
         {QByteArray(), text.left(text.size() - 1),
          QByteArray(text).replace("catalogue 1", "catalogue 0"),
          QByteArray(text).replace("\t123456\t", "\tlots\t"), text + "one field\n"}) {
        EXPECT_FALSE(fw::parseKeptCatalogue(damaged)) << damaged.toStdString();
    }
}

} // namespace
