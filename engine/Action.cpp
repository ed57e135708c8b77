/*
 * Provides the timing shared by actions: starting resets progress, stepping turns time into
 * update() calls, and isDone() tells the caller when to stop. Interval actions may update many
 * times, instant ones execute once per start.
 */
#include "engine/Action.h"

#include <algorithm>

namespace engine {

namespace {
// Steps arrive as float frame times; an action due "now" must not slip a frame for a rounding error.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

void Action::startWithTarget(Node* target) {
    originalTarget_ = target;
    target_ = target;
}

void Action::stop() {
    // The original target is kept; only the working target is cleared.
    target_ = nullptr;
}

bool Action::isDone() const {
    return true;
}

void Action::step(float) {}

void Action::update(float) {}

bool ActionInterval::initWithDuration(float seconds) {
    duration_ = std::max(0.0f, seconds);
    elapsed_ = 0.0;
    firstTick_ = true;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    elapsed_ = 0.0;
    firstTick_ = true;
}

bool ActionInterval::isDone() const {
    // Needing one step first ensures that even a zero-length action gets its update(1) before it
    // counts as done.
    return !firstTick_ && elapsed_ + kTimeEpsilon >= duration_;
}

double ActionInterval::getOvershoot() const {
    return std::max(0.0, elapsed_ - duration_);
}

void ActionInterval::step(float dt) {
    stepExact(dt);
}

void ActionInterval::stepExact(double dt) {
    firstTick_ = false;
    elapsed_ += dt;
    float t = 1.0f;
    // Mirrors the test in isDone(), so the step that finishes the action applies exactly 1. Zero
    // durations skip the division.
    if (duration_ > 0.0 && elapsed_ + kTimeEpsilon < duration_)
        t = static_cast<float>(std::clamp(elapsed_ / duration_, 0.0, 1.0));
    update(t);
}

void ActionInstant::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    done_ = false;
}

void ActionInstant::step(float) {
    update(1.0f);
}

void ActionInstant::update(float) {
    if (done_)
        return;
    // Set before execute(), so an update() made from within it can't run the work twice.
    done_ = true;
    execute();
}

}  // namespace engine
