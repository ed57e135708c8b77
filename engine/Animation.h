#pragma once
// A frame animation: sprite frames shown one after another, each for `delayUnits` times the delay per
// unit, the whole sequence played `loops` times, optionally putting the sprite's original frame back at
// the end.

#include <vector>

#include "engine/Ref.h"
#include "engine/RefPtr.h"
#include "engine/SpriteFrame.h"

namespace engine {

struct AnimationFrame {
    RefPtr<SpriteFrame> spriteFrame;
    float delayUnits = 1.0f;
};

class Animation : public Ref {
  public:
    /// An empty animation (autoreleased).
    static Animation* create();
    /// An animation of `frames`, each shown `delayPerUnit` seconds, played `loops` times.
    static Animation* createWithSpriteFrames(const std::vector<SpriteFrame*>& frames,
                                             float delayPerUnit = 0.0f, unsigned loops = 1);

    /// Appends a frame of one delay unit; null frames are ignored.
    void addSpriteFrame(SpriteFrame* frame);
    void addFrame(SpriteFrame* frame, float delayUnits);
    const std::vector<AnimationFrame>& getFrames() const { return frames_; }
    void setDelayPerUnit(float seconds) { delayPerUnit_ = seconds; }
    float getDelayPerUnit() const { return delayPerUnit_; }
    /// Sum of the frames' delay units.
    float getTotalDelayUnits() const;
    /// Seconds of one pass through the frames.
    float getDuration() const { return getTotalDelayUnits() * delayPerUnit_; }
    void setLoops(unsigned loops) { loops_ = loops; }
    unsigned getLoops() const { return loops_; }
    void setRestoreOriginalFrame(bool restore) { restoreOriginalFrame_ = restore; }
    bool getRestoreOriginalFrame() const { return restoreOriginalFrame_; }
    /// A copy sharing the frames (autoreleased).
    Animation* clone() const;

  private:
    Animation() = default;
    std::vector<AnimationFrame> frames_;
    float delayPerUnit_ = 0.0f;
    unsigned loops_ = 1;
    bool restoreOriginalFrame_ = false;
};

}  // namespace engine
