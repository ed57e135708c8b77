#pragma once
// The interval actions: movement, scale, rotation, opacity, tint, blinking, delay and their compositions.

#include <initializer_list>
#include <vector>

#include "engine/Action.h"
#include "engine/Math.h"
#include "engine/RefPtr.h"

namespace engine {

class MoveBy : public ActionInterval {
  public:
    /// Moves the target by `delta` over `duration` seconds (other position changes meanwhile add up).
    static MoveBy* create(float duration, const Vec2& delta);
    MoveBy* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    Vec2 delta_;
    Vec2 start_;
    Vec2 previous_;
};

class MoveTo : public MoveBy {
  public:
    /// Moves the target to `position` over `duration` seconds.
    static MoveTo* create(float duration, const Vec2& position);
    MoveTo* clone() const override;
    void startWithTarget(Node* target) override;

  private:
    Vec2 end_;
};

class ScaleTo : public ActionInterval {
  public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    ScaleTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    float startX_ = 1.0f, startY_ = 1.0f;
    float endX_ = 1.0f, endY_ = 1.0f;
    float deltaX_ = 0.0f, deltaY_ = 0.0f;
};

class ScaleBy : public ScaleTo {
  public:
    /// Multiplies the target's scale by the factors over `duration` seconds.
    static ScaleBy* create(float duration, float scale);
    static ScaleBy* create(float duration, float scaleX, float scaleY);
    ScaleBy* clone() const override;
    void startWithTarget(Node* target) override;
};

class RotateTo : public ActionInterval {
  public:
    /// Turns the target to `degrees` (clockwise) the short way round.
    static RotateTo* create(float duration, float degrees);
    RotateTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    float end_ = 0.0f;
    float start_ = 0.0f;
    float delta_ = 0.0f;
};

class RotateBy : public ActionInterval {
  public:
    /// Turns the target by `degrees` (clockwise).
    static RotateBy* create(float duration, float degrees);
    RotateBy* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    float delta_ = 0.0f;
    float start_ = 0.0f;
};

class FadeTo : public ActionInterval {
  public:
    /// Changes the target's opacity to `opacity` over `duration` seconds.
    static FadeTo* create(float duration, uint8_t opacity);
    FadeTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    uint8_t to_ = 255;
    uint8_t from_ = 255;
};

class FadeIn : public FadeTo {
  public:
    /// Fades the target to full opacity.
    static FadeIn* create(float duration);
    FadeIn* clone() const override;
};

class FadeOut : public FadeTo {
  public:
    /// Fades the target to zero opacity.
    static FadeOut* create(float duration);
    FadeOut* clone() const override;
};

class TintTo : public ActionInterval {
  public:
    /// Changes the target's colour to (r, g, b) over `duration` seconds.
    static TintTo* create(float duration, uint8_t r, uint8_t g, uint8_t b);
    static TintTo* create(float duration, const Color3B& color);
    TintTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    Color3B to_;
    Color3B from_;
};

class Blink : public ActionInterval {
  public:
    /// Toggles the target's visibility so that it blinks `blinks` times in `duration` seconds; the
    /// original visibility comes back when the blink ends or is stopped.
    static Blink* create(float duration, int blinks);
    Blink* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;

  private:
    int times_ = 1;
    bool originalVisible_ = true;
};

class DelayTime : public ActionInterval {
  public:
    /// Does nothing for `duration` seconds.
    static DelayTime* create(float duration);
    DelayTime* clone() const override;
    void update(float) override {}
};

class Sequence : public ActionInterval {
  public:
    /// Runs the actions one after the other (null entries are skipped); null if none is left.
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    template <typename... Actions>
    static Sequence* create(Actions... actions) {
        return create(std::vector<FiniteTimeAction*>{actions...});
    }
    Sequence* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

  private:
    std::vector<RefPtr<FiniteTimeAction>> actions_;
    std::vector<double> ends_;  // end time of each action
    int current_ = -1;          // index of the action started last
    bool currentFinished_ = false;
};

class Spawn : public ActionInterval {
  public:
    /// Runs the actions at the same time; lasts as long as the longest.
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    template <typename... Actions>
    static Spawn* create(Actions... actions) {
        return create(std::vector<FiniteTimeAction*>{actions...});
    }
    Spawn* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

  private:
    std::vector<RefPtr<FiniteTimeAction>> actions_;
    std::vector<bool> finished_;
};

class Repeat : public ActionInterval {
  public:
    /// Runs `action` `times` times in a row; null if the action is null.
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    Repeat* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    FiniteTimeAction* getInnerAction() const { return inner_.get(); }

  private:
    RefPtr<FiniteTimeAction> inner_;
    unsigned times_ = 1;
    unsigned completed_ = 0;
};

class RepeatForever : public Action {
  public:
    /// Runs `action` again and again until stopped; null if the action is null.
    static RepeatForever* create(ActionInterval* action);
    RepeatForever* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    bool isDone() const override { return false; }
    void step(float dt) override;
    ActionInterval* getInnerAction() const { return inner_.get(); }

  private:
    RefPtr<ActionInterval> inner_;
};

}  // namespace engine
