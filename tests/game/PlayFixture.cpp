/*
 * Sets up the headless host for play field tests and turns short melody descriptions into real
 * MIDI files. makeSong writes the tracks as bytes and hands them to useSong, which parses, starts
 * and publishes the song as the current one. A test then builds a field with makeField and reads
 * back what was played through noteMessages and effects. SetUp must have run first, because the
 * recording that those two read begins there.
 */
#include "PlayFixture.h"

#include <cstdio>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/SoundEngine.h"
#include "engine/SpriteFrameCache.h"
#include "game/ChordLayer.h"
#include "game/ChordNode.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "guilib/Classes/gui/puxDataDecode.h"
#include "midi/MIDIDriver.h"
#include "midi/MidiSongsManager.h"
#include "songdata/Audio.h"
#include "songdata/GameData.h"
#include "songdata/SongRecordManager.h"
#include "support/SmfWriter.h"
#include "support/game/GameTestSupport.h"

namespace {

using hqtest::smf::Bytes;
using hqtest::smf::Track;

// Ticks per quarter note. An eighth is 240 ticks, so a note of length 2.5 lasts 600 ticks, or
// 0.625 s at the tempo makeSong sets.
constexpr int kDivision = 480;
constexpr uint32_t kEighth = kDivision / 2;

}  // namespace

void PlayFixture::SetUp() {
    EngineTest::SetUp();
    host().acceptClass(MIDIDriver::kClassPath);
    host().acceptClass("cn/brimvale/toolkit/FunctionLibrary");
    // The observer fills sounds_, so it is detached first in TearDown.
    hqtest::observeSounds(sounds_);
}

void PlayFixture::TearDown() {
    hqtest::stopObservingSounds();
    EngineTest::TearDown();
    // Songs are released only after the base teardown, so they outlive whatever it takes down.
    songs_.clear();
}

void PlayFixture::loadSheets() {
    useBuiltPackage();
    hqtest::decodeGameImages();
    engine::FileUtils::instance().addSearchPath("english");
    hqtest::loadPackageSheets();
}

MIDISong* PlayFixture::makeSong(const std::vector<MelodyNote>& melody, int accompanimentQuarters) {
    Track conductor;
    conductor.tempo(0, 500000).end();  // 120 bpm

    Track strings;
    strings.program(0, 0, 40);
    for (const MelodyNote& note : melody) {
        // The rest rides on a text event, so that the note-on itself has no delta.
        if (note.rest > 0.0f) {
            strings.meta(static_cast<uint32_t>(note.rest * kEighth), 0x01, "r");
        }
        // Delta 0 puts the note-on at the tick of the previous note-off, or of the text event when
        // there is a rest. Casting to ticks drops any fraction.
        strings.on(0, 0, note.key, 100);
        strings.off(static_cast<uint32_t>(note.length * kEighth), 0, note.key, 64);
    }
    strings.end();

    std::vector<Bytes> tracks{conductor.chunk(), strings.chunk()};
    if (accompanimentQuarters > 0) {
        Track piano;
        piano.program(0, 1, 0);
        for (int i = 0; i < accompanimentQuarters; ++i) {
            piano.on(0, 1, 48, 80);
            piano.off(kDivision, 1, 48, 64);
        }
        piano.end();
        tracks.push_back(piano.chunk());
    }
    return useSong(hqtest::smf::file(1, kDivision, tracks));
}

MIDISong* PlayFixture::useSong(const std::vector<unsigned char>& file) {
    auto* made = new MIDISong();
    engine::RefPtr<MIDISong> song(made);
    made->release();  // the fixture's reference is the only one
    song->Parse(file);
    song->Play();
    // Keeps the song alive after the local reference ends, so the returned raw pointer stays good
    // until TearDown.
    songs_.push_back(song);
    CSingleton<MidiSongsManager>::getInstance()->setCurrentSong(song.get());
    return song.get();
}

void PlayFixture::setSpeed(float pointsPerSecond, float scaled) {
    GameData* data = GameData::getInstance();
    // The start speed is derived from the ratio, so scaled must not be zero: 960 points per second
    // at 1.5 gives a start speed of 640.
    data->setBlockMoveSpeedInit(pointsPerSecond / scaled);
    data->setBlockMoveSpeed(pointsPerSecond);
    data->setBlockMoveSpeedScaled(scaled);
}

ChordLayer* PlayFixture::makeField(bool guide) {
    scene_ = engine::Scene::create();
    ChordLayer* layer = ChordLayer::create();
    const engine::Size win = engine::Director::instance().getWinSize();
    layer->setIsInGuideMode(guide);
    layer->setWidth(win.width);
    layer->setHeight(win.height);
    scene_->addChild(layer);
    runScene(scene_);
    return layer;
}

engine::Vec2 PlayFixture::touchPoint(ChordNode* chord, float above) {
    // The offset is added in the parent's space before conversion, so the chord must already have
    // a parent.
    return chord->getParent()->convertToWorldSpace(chord->getPosition() + engine::Vec2(0.0f, above));
}

std::vector<std::string> PlayFixture::noteMessages() const {
    std::vector<std::string> out;
    for (const auto& call : const_cast<PlayFixture*>(this)->host().calls()) {
        if (call.name != "sendNoteOn" && call.name != "sendNoteOff") {
            continue;
        }
        std::string line = call.name == "sendNoteOn" ? "on " : "off ";
        for (size_t i = 0; i < call.args.size(); ++i) {
            // Arguments that are not ints are skipped; ints 0, 60 and 100 of a sendNoteOn become
            // "on 0,60,100".
            if (const int* v = std::get_if<int>(&call.args[i])) {
                line += (i == 0 ? "" : ",") + std::to_string(*v);
            }
        }
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> PlayFixture::effects() const {
    std::vector<std::string> out;
    for (const std::string& s : sounds_) {
        if (s.rfind("effect ", 0) == 0) {
            // The name starts after the seven characters of "effect " and ends at the next space
            // or the end of the entry: "effect tap.mp3 0" yields "tap.mp3".
            const size_t end = s.find(' ', 7);
            out.push_back(s.substr(7, end == std::string::npos ? std::string::npos : end - 7));
        }
    }
    return out;
}
