#pragma once
// Plays a frame animation on a sprite: each frame shows for its delay units times the delay per unit, the
// frames repeat for the animation's loops, and the sprite's original frame comes back at the end when
// the animation asks for it.

#include "engine/Action.h"
#include "engine/Animation.h"
#include "engine/RefPtr.h"

namespace engine {

class Animate : public ActionInterval {
  public:
    /// An action playing `animation` (retained); null if the animation is null or has no frames.
    static Animate* create(Animation* animation);
    Animate* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Animation* getAnimation() const { return animation_.get(); }
    /// Index of the frame shown last (-1 before the first).
    int getCurrentFrameIndex() const { return currentFrame_; }

  private:
    RefPtr<Animation> animation_;
    std::vector<double> splitTimes_;  // start of each frame as a fraction of one loop
    RefPtr<SpriteFrame> originalFrame_;
    int currentFrame_ = -1;
    int currentLoop_ = -1;
};

}  // namespace engine
