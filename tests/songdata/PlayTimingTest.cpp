// The saved values of playing in time: the audio offset and each song's timing figures, in keys of their
// own beside the song records.

#include "songdata/PlayTiming.h"

#include "engine/Settings.h"
#include "support/TestHost.h"

namespace {

class PlayTimingTest : public hqtest::EngineTest {};

TEST_F(PlayTimingTest, AudioOffsetIsSavedAndClampedToHalfASecond) {
    EXPECT_EQ(PlayTiming::getAudioOffsetMs(), 0);
    const std::pair<int, int> cases[] = {{120, 120}, {-80, -80}, {900, 500}, {-501, -500}, {0, 0}};
    for (const auto& [given, kept] : cases) {
        EXPECT_TRUE(PlayTiming::setAudioOffsetMs(given));
        EXPECT_EQ(engine::Settings::instance().getInt("audio_offset_ms"), kept) << given;
        EXPECT_EQ(PlayTiming::getAudioOffsetMs(), kept) << given;
    }
    // A hand-edited file is clamped on reading too.
    engine::Settings::instance().setInt("audio_offset_ms", 4000);
    EXPECT_EQ(PlayTiming::getAudioOffsetMs(), 500);
}

TEST_F(PlayTimingTest, SongTimingRoundTripsUnderItsOwnKeyAndBadTextReadsAsNone) {
    const SongTiming timing{40, 7, 2, 1, -23};
    EXPECT_TRUE(PlayTiming::saveSongTiming(12, timing));
    EXPECT_EQ(engine::Settings::instance().getString("song_timing_12"), "40;7;2;1;-23");
    EXPECT_EQ(PlayTiming::loadSongTiming(12), timing);
    EXPECT_FALSE(engine::Settings::instance().has("song_record_12"));  // the record's key is not touched
    EXPECT_EQ(PlayTiming::loadSongTiming(13), std::nullopt);
    for (const char* bad : {"", "1;2;3;4", "1;2;3;4;5;6", "a;2;3;4;5", "1;-2;3;4;5", "1;2;3;4;x"}) {
        EXPECT_EQ(PlayTiming::parseSongTiming(bad), std::nullopt) << bad;
    }
}

}  // namespace
