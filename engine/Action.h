#pragma once
// Actions change a node over time. The action manager steps every running action once per frame with the
// frame's time; an interval action maps its elapsed time to a progress t in [0, 1] and applies update(t).
// Elapsed time is kept in double precision and a step that overshoots the end passes the rest on, so
// sequences and repeats end on the clock exactly (a 0.3 s delay followed by a 1 s blink ends at 1.3 s).

#include "engine/Ref.h"

namespace engine {

class Node;

class Action : public Ref {
  public:
    static constexpr int kInvalidTag = -1;

    /// A fresh copy of the action, not started (autoreleased).
    virtual Action* clone() const = 0;
    /// Binds the action to `target` and resets its progress; the action manager calls it.
    virtual void startWithTarget(Node* target);
    /// Called when the action finishes or is stopped; the target is forgotten.
    virtual void stop();
    /// True when the action has nothing left to do.
    virtual bool isDone() const;
    /// Advances the action by `dt` seconds.
    virtual void step(float dt);
    /// Applies progress `t` (0 start, 1 end).
    virtual void update(float t);

    Node* getTarget() const { return target_; }
    /// Sets the node the action works on (without starting it), e.g. to run a stored callback for a sender.
    void setTarget(Node* target) { target_ = target; }
    Node* getOriginalTarget() const { return originalTarget_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

  protected:
    Action() = default;
    Node* target_ = nullptr;
    Node* originalTarget_ = nullptr;

  private:
    int tag_ = kInvalidTag;
};

/// An action with a known duration in seconds.
class FiniteTimeAction : public Action {
  public:
    float getDuration() const { return static_cast<float>(duration_); }
    double getDurationExact() const { return duration_; }
    void setDuration(float seconds) { duration_ = seconds; }
    FiniteTimeAction* clone() const override = 0;

  protected:
    double duration_ = 0.0;
};

/// An action spread over its duration.
class ActionInterval : public FiniteTimeAction {
  public:
    void startWithTarget(Node* target) override;
    bool isDone() const override;
    void step(float dt) override;
    /// Seconds since the start (may exceed the duration by the last step's overshoot).
    double getElapsed() const { return elapsed_; }
    /// Seconds past the end after the last step (0 while running).
    double getOvershoot() const;
    ActionInterval* clone() const override = 0;
    /// Advances by `dt` seconds in double precision (repeats use it to carry time over).
    void stepExact(double dt);

  protected:
    /// Initialises the duration.
    bool initWithDuration(float seconds);
    double elapsed_ = 0.0;
    bool firstTick_ = true;
};

/// An action that does its work at once.
class ActionInstant : public FiniteTimeAction {
  public:
    void startWithTarget(Node* target) override;
    bool isDone() const override { return done_; }
    void step(float dt) override;
    /// Does the action's work (update(1) calls it).
    virtual void execute() = 0;
    void update(float t) override;
    ActionInstant* clone() const override = 0;

  private:
    bool done_ = false;
};

}  // namespace engine
