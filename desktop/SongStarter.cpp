/*
 * Polls the running scene each frame and, once that is no longer a loading scene still waiting for
 * its sheets, makes a single attempt to load the song and show its game scene. The attempt ends
 * with either started_ or failed_ set.
 */
#include "desktop/SongStarter.h"

#include <cstdio>

#include "app/LoadingScene.h"
#include "engine/Director.h"
#include "game/GameScene.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "songdata/SongRecordManager.h"

namespace desktop {

void SongStarter::advance() {
    if (done_) {
        return;
    }
    engine::Director& director = engine::Director::instance();
    engine::Scene* running = director.getRunningScene();
    if (!running) {
        return;
    }
    // A running scene of another type counts as loaded.
    if (auto* loading = dynamic_cast<LoadingScene*>(running); loading && !loading->isReady()) {
        return;
    }
    // Set before the attempt, so that a song that fails is not tried again on the next frame.
    done_ = true;
    SongRecordManager* catalogue = CSingleton<SongRecordManager>::getInstance();
    if (catalogue->loadSongMIDI(songId_) != 1) {
        std::fprintf(stderr, "harmonyquest: song %d is not in the catalogue or does not load\n", songId_);
        failed_ = true;
        return;
    }
    GameScene* scene = GameScene::create();
    if (!scene) {
        failed_ = true;
        return;
    }
    scene->setSongRecord(catalogue->getCurRecord());
    // The song was asked for by name: it takes the place of a tutorial a new player would get first.
    if (auto* game = dynamic_cast<GameScene*>(running); game && game->getIsInGuideMode()) {
        director.replaceScene(scene);
    } else {
        director.pushScene(scene);
    }
    started_ = true;
}

}  // namespace desktop
