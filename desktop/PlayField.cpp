/*
 * Finds the chord layer of the running scene, then answers questions about its tiles by walking
 * the links between them. A caller gets a tile from nextChord() and hands it to the chain
 * functions, which climb one joinedPort() at a time until a tile fails their test or the links
 * end. Nothing is cached, so the answers reflect the tiles at the time of the call.
 */
#include "desktop/PlayField.h"

#include "engine/Director.h"
#include "engine/Scene.h"
#include "game/ChordLayer.h"
#include "game/ChordNode.h"

namespace desktop::playfield {

namespace {

// Depth first, a node before its children. Called with 3 it tests the scene and down to its
// great-grandchildren, but goes no deeper.
ChordLayer* findIn(engine::Node* node, int depth) {
    if (auto* layer = dynamic_cast<ChordLayer*>(node)) {
        return layer;
    }
    if (depth == 0) {
        return nullptr;
    }
    for (engine::Node* child : node->getChildren()) {
        if (ChordLayer* layer = findIn(child, depth - 1)) {
            return layer;
        }
    }
    return nullptr;
}

}  // namespace

ChordLayer* findChordLayer() {
    engine::Scene* scene = engine::Director::instance().getRunningScene();
    return scene ? findIn(scene, 3) : nullptr;
}

ChordNode* nextChord(ChordLayer* layer) {
    if (!layer) {
        return nullptr;
    }
    for (const auto& chord : layer->getChords()) {
        // With 4 as the last played index this looks for 5; after the last tile nothing matches
        // and the result is null.
        if (chord->getChordIndex() == layer->getCurChordPlayedIndex() + 1) {
            return chord.get();
        }
    }
    return nullptr;
}

engine::Vec2 markerOf(ChordLayer* layer, ChordNode* tile) {
    // Tiles are anchored at their middle-bottom point, where the start marker sits.
    return layer->convertToWorldSpace(tile->getPosition());
}

ChordNode* joinedPort(ChordNode* tile) {
    return tile && tile->getEndConnectNode() ? tile->getNextConnectChord() : nullptr;
}

// An untouched starting tile is itself the result. A tile still being played, or a long one not
// yet finished, gives null.
ChordNode* waitingPort(ChordNode* tile) {
    while (tile && tile->getIsPlayStarted()) {
        if (!tile->getIsPlayEnded()) {
            return nullptr;
        }
        if (tile->getIsLongTile() && !tile->getIsLongTileFinished()) {
            return nullptr;
        }
        tile = joinedPort(tile);
    }
    return tile;
}

ChordNode* firstUntouched(ChordNode* tile) {
    while (tile && tile->getIsPlayStarted()) {
        tile = joinedPort(tile);
    }
    return tile;
}

bool chainBusy(ChordNode* tile) {
    if (waitingPort(tile)) {
        return true;
    }
    // waitingPort() also gives null while a tile is being played, so a long tile in that state is
    // looked for here.
    for (; tile; tile = joinedPort(tile)) {
        if (tile->getIsPlayStarted() && !tile->getIsPlayEnded() && tile->getIsLongTile()) {
            return true;
        }
    }
    return false;
}

size_t startedInChain(ChordNode* tile) {
    size_t started = 0;
    for (; tile && tile->getIsPlayStarted(); tile = joinedPort(tile)) {
        ++started;
    }
    return started;
}

}  // namespace desktop::playfield
