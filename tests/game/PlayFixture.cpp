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
#include "support/GameTestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

void appendVarLen(Bytes& out, uint32_t value) {
    unsigned char groups[5];
    int n = 0;
    do {
        groups[n++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (n > 1) {
        out.push_back(groups[--n] | 0x80);
    }
    out.push_back(groups[0]);
}

void appendBE(Bytes& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

void event(Bytes& track, uint32_t delta, std::initializer_list<unsigned char> bytes) {
    appendVarLen(track, delta);
    track.insert(track.end(), bytes);
}

Bytes chunk(const Bytes& body) {
    Bytes out{'M', 'T', 'r', 'k'};
    appendBE(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

constexpr int kDivision = 480;
constexpr uint32_t kEighth = kDivision / 2;

}  // namespace

void PlayFixture::SetUp() {
    hqtest::releaseGameBetweenTests();
    EngineTest::SetUp();
    host().acceptClass(MIDIDriver::kClassPath);
    host().acceptClass("cn/brimvale/toolkit/FunctionLibrary");
    hqtest::observeSounds(sounds_);
}

void PlayFixture::TearDown() {
    hqtest::stopObservingSounds();
    EngineTest::TearDown();
    songs_.clear();
}

void PlayFixture::loadSheets() {
    useBuiltPackage();
    hqtest::decodeGameImages();
    engine::FileUtils::instance().addSearchPath("english");
    hqtest::loadPackageSheets();
}

MIDISong* PlayFixture::makeSong(const std::vector<MelodyNote>& melody, int accompanimentQuarters) {
    Bytes conductor;
    event(conductor, 0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});  // 500000 us per quarter: 120 bpm
    event(conductor, 0, {0xFF, 0x2F, 0x00});

    Bytes strings;
    event(strings, 0, {0xC0, 40});
    for (const MelodyNote& note : melody) {
        const auto key = static_cast<unsigned char>(note.key);
        // The rest rides on a text event, so that the note-on itself has no delta.
        if (note.rest > 0.0f) {
            event(strings, static_cast<uint32_t>(note.rest * kEighth), {0xFF, 0x01, 0x01, 'r'});
        }
        event(strings, 0, {0x90, key, 100});
        event(strings, static_cast<uint32_t>(note.length * kEighth), {0x80, key, 64});
    }
    event(strings, 0, {0xFF, 0x2F, 0x00});

    std::vector<Bytes> tracks{conductor, strings};
    if (accompanimentQuarters > 0) {
        Bytes piano;
        event(piano, 0, {0xC1, 0});
        for (int i = 0; i < accompanimentQuarters; ++i) {
            event(piano, 0, {0x91, 48, 80});
            event(piano, kDivision, {0x81, 48, 64});
        }
        event(piano, 0, {0xFF, 0x2F, 0x00});
        tracks.push_back(piano);
    }

    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    appendBE(file, 1, 2);
    appendBE(file, static_cast<uint32_t>(tracks.size()), 2);
    appendBE(file, kDivision, 2);
    for (const Bytes& track : tracks) {
        const Bytes c = chunk(track);
        file.insert(file.end(), c.begin(), c.end());
    }

    auto* made = new MIDISong();
    engine::RefPtr<MIDISong> song(made);
    made->release();  // the fixture's reference is the only one
    song->Parse(file);
    song->Play();
    songs_.push_back(song);
    CSingleton<MidiSongsManager>::getInstance()->setCurrentSong(song.get());
    return song.get();
}

void PlayFixture::setSpeed(float pointsPerSecond, float scaled) {
    GameData* data = GameData::getInstance();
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
            const size_t end = s.find(' ', 7);
            out.push_back(s.substr(7, end == std::string::npos ? std::string::npos : end - 7));
        }
    }
    return out;
}
