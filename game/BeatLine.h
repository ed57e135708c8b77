#pragma once
// The beat line: a thin amber line across the four lanes at the height where a tile's bottom edge meets its
// note, drawn under the tiles, and a short glow on a lane's mark when a tile is touched on the beat.
// PlayFeedback places it every frame (the line moves with the audio offset and the speed).

#include <vector>

#include "engine/Node.h"

class ChordLayer;
namespace engine {
class Sprite;
}

class BeatLine : public engine::Node {
  public:
    static constexpr const char* kLineFrame = "beat/beat_line.png";
    static constexpr const char* kGlowFrame = "beat/beat_glow.png";
    /// Seconds of a lane's glow: a quick flash, then a fade.
    static constexpr float kGlowIn = 0.04f;
    static constexpr float kGlowOut = 0.30f;

    /// A line spanning the lanes of `field` (its lane x positions once it is laid out). Null on failure.
    static BeatLine* create(ChordLayer* field);
    bool init() override;

    /// Puts the line at height `y` of the field; the glows go with it.
    void setLineY(float y);
    float getLineY() const { return m_lineY; }
    /// Flashes the mark of lane `lane` (0 ... 3).
    void glow(int lane);

    engine::Sprite* getLine() const { return m_line; }
    engine::Sprite* getGlow(int lane) const;

  protected:
    BeatLine() = default;

  private:
    void build();

    ChordLayer* m_field = nullptr;  // not retained: the game scene holds both
    engine::Sprite* m_line = nullptr;
    std::vector<engine::Sprite*> m_glows;
    float m_lineY = 0.0f;
};
