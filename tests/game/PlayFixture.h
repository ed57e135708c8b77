#pragma once
// The headless test host set up for the play field: the built package's sprite sheets, songs made from a
// list of melody notes, the synthesizer's and sound engine's traffic recorded, and a field of 720 x 1280.

#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/RefPtr.h"
#include "midi/MIDISong.h"
#include "support/TestHost.h"

class ChordLayer;
class ChordNode;
namespace engine {
class Scene;
}

/// One melody note: a rest before it and its length, both in eighth notes.
struct MelodyNote {
    float rest = 0.0f;
    float length = 1.0f;
    int key = 60;
};

class PlayFixture : public hqtest::EngineTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    /// Registers the frames of the built package's four sheets (images decoded as the game decodes them).
    void loadSheets();
    /// A song of `melody` on a string track (division 480, 120 bpm), with an accompaniment track of one note
    /// per quarter for `accompanimentQuarters` quarters, made the current song and rewound.
    MIDISong* makeSong(const std::vector<MelodyNote>& melody, int accompanimentQuarters = 0);
    /// The song parsed from `file`, made the current song and rewound.
    MIDISong* useSong(const std::vector<unsigned char>& file);
    /// Block move speed in points per second, with the ratio to the start speed.
    void setSpeed(float pointsPerSecond, float scaled = 1.0f);

    /// A scene on stage holding a window-sized chord layer (not started).
    ChordLayer* makeField(bool guide = false);
    /// Where a finger touches `chord`: its middle, `above` points over its bottom edge (world coordinates).
    static engine::Vec2 touchPoint(ChordNode* chord, float above = 10.0f);

    /// Synthesizer calls as "on ch,key,vel" / "off ch,key,vel", in order.
    std::vector<std::string> noteMessages() const;
    /// Sound engine effect requests (file names), in order.
    std::vector<std::string> effects() const;

    engine::Scene* scene_ = nullptr;
    std::vector<std::string> sounds_;

  private:
    std::vector<engine::RefPtr<MIDISong>> songs_;
};
