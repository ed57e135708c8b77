// What the page reads of the running game. For its tests (Module._hq_web_probe and _hq_web_chain, as JSON):
// the scene on stage, the design size, the pictures decoded on the page's thread so far and the picture
// loads not completed yet, and, during a song, the next tile a finger should touch now, in CSS pixels of
// the canvas (and in design points, for a test that works out the page position itself), so that a test
// can play it with real touch events. For the synthesizer host (_hq_web_in_song): whether a song is
// on stage, where a long step on the page would be seen or heard. Nothing here changes the game.

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <string>

#include "app/LoadingScene.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/TextureCache.h"
#include "engine/View.h"
#include "game/ChordLayer.h"
#include "game/ChordNode.h"
#include "game/GameOverScene.h"
#include "game/GameScene.h"
#include "home/HomeScene.h"
#include "songdata/GameData.h"

extern "C" int hq_web_decoded_here();  // engine/web/Image.cpp

namespace {

// Where on the tile the finger lands: half a unit over its bottom edge, so that a touch arriving a few
// frames late (a test drives the page from outside) still lands on the tile.
constexpr float kAboveBottomUnits = 0.5f;
constexpr float kPlayLineUnits = 2.0f;  // a tile is touched once its bottom edge is this far up

std::string reply;

ChordLayer* findLayer(engine::Node* node, int depth) {
    if (auto* layer = dynamic_cast<ChordLayer*>(node))
        return layer;
    if (depth == 0)
        return nullptr;
    for (engine::Node* child : node->getChildren())
        if (ChordLayer* layer = findLayer(child, depth - 1))
            return layer;
    return nullptr;
}

// Design points to CSS pixels of the canvas.
engine::Vec2 toCss(engine::Vec2 design) {
    const engine::Vec2 pixel = engine::Director::instance().getView().convertToScreen(design);
    double cssW = 0;
    double cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    int w = 0;
    int h = 0;
    emscripten_get_canvas_element_size("#canvas", &w, &h);
    return {static_cast<float>(w > 0 ? pixel.x * cssW / w : pixel.x),
            static_cast<float>(h > 0 ? pixel.y * cssH / h : pixel.y)};
}

const char* sceneName(engine::Scene* scene) {
    if (!scene)
        return "none";
    if (dynamic_cast<GameScene*>(scene))
        return "game";
    if (dynamic_cast<GameOverScene*>(scene))
        return "results";
    if (dynamic_cast<HomeScene*>(scene))
        return "home";
    if (dynamic_cast<LoadingScene*>(scene))
        return "loading";
    return "other";
}

ChordNode* nextTile(ChordLayer* layer) {
    for (const auto& chord : layer->getChords())
        if (chord->getChordIndex() == layer->getCurChordPlayedIndex() + 1)
            return chord.get();
    return nullptr;
}

ChordNode* tileAt(ChordLayer* layer, int index) {
    for (const auto& chord : layer->getChords())
        if (chord->getChordIndex() == index)
            return chord.get();
    return nullptr;
}

const char* flag(bool value) {
    return value ? "true" : "false";
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* hq_web_probe() {
    engine::Director& director = engine::Director::instance();
    engine::Scene* scene = director.getRunningScene();
    char buffer[512];
    const engine::Size design = director.getView().getDesignResolutionSize();
    std::snprintf(buffer, sizeof buffer,
                  "{\"scene\":\"%s\",\"design\":{\"width\":%.1f,\"height\":%.1f},\"decodedHere\":%d,"
                  "\"loads\":%zu",
                  sceneName(scene), design.width, design.height, hq_web_decoded_here(),
                  engine::TextureCache::instance().getPendingAsyncCount());
    reply = buffer;
    ChordLayer* layer = scene ? findLayer(scene, 3) : nullptr;
    if (layer) {
        std::snprintf(buffer, sizeof buffer,
                      ",\"guide\":%s,\"guideShown\":%s,\"started\":%s,\"over\":%s,\"paused\":%s,\"score\":%d",
                      flag(layer->getIsInGuideMode()), flag(layer->isGuideShown()),
                      flag(layer->getIsStarted()), flag(layer->getIsGameOver()), flag(layer->getIsPaused()),
                      layer->getScore());
        reply += buffer;
        ChordNode* next = nextTile(layer);
        const float unit = GameData::getInstance()->getBlockUnitHeight();
        if (next && !next->getIsPlayStarted() && next->hasTouchListener()) {
            const engine::Vec2 bottom = layer->convertToWorldSpace(next->getPosition());
            if (bottom.y <= kPlayLineUnits * unit) {
                const engine::Vec2 point{bottom.x, bottom.y + kAboveBottomUnits * unit};
                const engine::Vec2 at = toCss(point);
                std::snprintf(buffer, sizeof buffer,
                              ",\"next\":{\"index\":%d,\"x\":%.1f,\"y\":%.1f,\"long\":%s,"
                              "\"design\":{\"x\":%.1f,\"y\":%.1f}}",
                              next->getChordIndex(), at.x, at.y, flag(next->getIsLongTile()), point.x,
                              point.y);
                reply += buffer;
            }
        }
    }
    reply += "}";
    return reply.c_str();
}

// 1 while a song (or the tutorial) is on stage and not lost, its countdown included: a long step would stop
// its tiles, or, started near the countdown's end, its first notes.
EMSCRIPTEN_KEEPALIVE int hq_web_in_song() {
    engine::Scene* scene = engine::Director::instance().getRunningScene();
    if (!dynamic_cast<GameScene*>(scene))
        return 0;
    ChordLayer* layer = findLayer(scene, 3);
    return layer && layer->getIsGameOver() ? 0 : 1;
}

// The chain of port tiles from the tile `index`: whether a finger on it still has work, and the lane (CSS x)
// of the port tile waiting for it, if any.
EMSCRIPTEN_KEEPALIVE const char* hq_web_chain(int index) {
    engine::Scene* scene = engine::Director::instance().getRunningScene();
    ChordLayer* layer = scene ? findLayer(scene, 3) : nullptr;
    ChordNode* tile = layer ? tileAt(layer, index) : nullptr;
    bool busy = false;
    ChordNode* port = nullptr;
    if (tile && !layer->getIsGameOver()) {
        for (ChordNode* t = tile; t; t = t->getEndConnectNode() ? t->getNextConnectChord() : nullptr) {
            if (!t->getIsPlayStarted()) {
                port = t;
                break;
            }
            if (!t->getIsPlayEnded() || (t->getIsLongTile() && !t->getIsLongTileFinished())) {
                busy = true;
                break;
            }
        }
        busy = busy || port != nullptr;
        if (port && port == tile)
            busy = false;
    }
    char buffer[160];
    if (port && busy) {
        const engine::Vec2 point = layer->convertToWorldSpace(port->getPosition());
        const engine::Vec2 at = toCss(point);
        std::snprintf(buffer, sizeof buffer, "{\"busy\":true,\"portX\":%.1f,\"portDesignX\":%.1f}", at.x,
                      point.x);
    } else {
        std::snprintf(buffer, sizeof buffer, "{\"busy\":%s}", flag(busy));
    }
    reply = buffer;
    return reply.c_str();
}
}
