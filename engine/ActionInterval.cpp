/*
 * Turns a progress value t, where 1 is the end, into changes of a node's position, scale,
 * rotation, opacity, colour or visibility, and combines such actions in order, in parallel or in
 * loops. create stores the parameters; startWithTarget reads the node's state at that moment and
 * update(t) works from it, so starting must come before updating. Sequence, Spawn and Repeat
 * convert t back to seconds, pass their children fractions of the children's own lengths and stop
 * each child when its time is up. A child's effect may stop the action that contains it, which is
 * why target_ is tested again between child calls.
 */
#include "engine/ActionInterval.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/Node.h"

namespace engine {

namespace {

// Slack in seconds: t is a rounded float fraction, so t * duration_ can land just short of a
// boundary that has been reached.
constexpr double kTimeEpsilon = 1e-6;

// Returns an autoreleased action, so a caller that keeps it must hold a reference. Null when
// memory runs out, hence the test in the create functions before they set fields.
template <typename T>
T* make(float duration) {
    auto* action = new (std::nothrow) T;
    if (!action)
        return nullptr;
    // Negative durations become 0. With this argument order NaN does too, because 0 < NaN is
    // false.
    action->setDuration(std::max(0.0f, duration));
    action->autorelease();
    return action;
}

// The difference is taken as float so that it may be negative: 200 to 100 at t = 0.25 gives 200 -
// 25 = 175. Needs t within 0..1; beyond that the result can leave the byte range.
uint8_t lerpByte(uint8_t from, uint8_t to, float t) {
    return static_cast<uint8_t>(std::lround(from + (static_cast<float>(to) - from) * t));
}

}  // namespace

// MoveBy / MoveTo

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    MoveBy* action = make<MoveBy>(duration);
    if (action)
        action->delta_ = delta;
    return action;
}

// A clone takes over the parameters but no progress; it reads its own start values when it is
// started.
MoveBy* MoveBy::clone() const {
    return create(getDuration(), delta_);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    previous_ = start_ = target->getPosition();
}

void MoveBy::update(float t) {
    if (!target_)
        return;
    // Position changes made by others meanwhile (another move action) add up instead of being undone.
    const Vec2 current = target_->getPosition();
    // Shifts the start by whatever others moved the node since the last update. With start 0,
    // delta 100 and previous_ 50, a node found at 60 moves start_ to 10, so t = 0.6 gives 70 and
    // not 60.
    start_ += current - previous_;
    const Vec2 next = start_ + delta_ * t;
    target_->setPosition(next);
    previous_ = next;
}

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    MoveTo* action = make<MoveTo>(duration);
    if (action)
        action->end_ = position;
    return action;
}

MoveTo* MoveTo::clone() const {
    return create(getDuration(), end_);
}

// The distance is fixed here, from where the node stands when the action starts, and
// MoveBy::update does the rest. Moves made by others still add up, so the node lands exactly on
// end_ only if nothing else moves it.
void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    delta_ = end_ - target->getPosition();
}

// ScaleTo / ScaleBy

ScaleTo* ScaleTo::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    ScaleTo* action = make<ScaleTo>(duration);
    if (action) {
        action->endX_ = scaleX;
        action->endY_ = scaleY;
    }
    return action;
}

ScaleTo* ScaleTo::clone() const {
    return create(getDuration(), endX_, endY_);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
    deltaX_ = endX_ - startX_;
    deltaY_ = endY_ - startY_;
}

// From t = 1 on, the full delta is used, so a larger t does not scale past the end. ScaleBy relies
// on this method reading the deltas and not endX_ and endY_.
void ScaleTo::update(float t) {
    if (!target_)
        return;
    target_->setScaleX(t >= 1.0f ? startX_ + deltaX_ : startX_ + deltaX_ * t);
    target_->setScaleY(t >= 1.0f ? startY_ + deltaY_ : startY_ + deltaY_ * t);
}

ScaleBy* ScaleBy::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY) {
    ScaleBy* action = make<ScaleBy>(duration);
    if (action) {
        action->endX_ = scaleX;
        action->endY_ = scaleY;
    }
    return action;
}

ScaleBy* ScaleBy::clone() const {
    return create(getDuration(), endX_, endY_);
}

// Here endX_ and endY_ are factors, so the deltas computed by the base class must be replaced. A
// start scale of 2 with factor 1.5 gives a delta of 2 * 1.5 - 2 = 1 and ends at 3; a scale of 0
// stays 0.
void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    deltaX_ = startX_ * endX_ - startX_;
    deltaY_ = startY_ * endY_ - startY_;
}

// RotateTo / RotateBy

RotateTo* RotateTo::create(float duration, float degrees) {
    RotateTo* action = make<RotateTo>(duration);
    if (action)
        action->end_ = degrees;
    return action;
}

RotateTo* RotateTo::clone() const {
    return create(getDuration(), end_);
}

// Both angles are reduced to less than one full turn before the direction is chosen. From 350 to
// 10 the difference is -340, which becomes +20, so the node ends at 370: the same direction as 10,
// but not the same number.
void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = std::fmod(target->getRotation(), 360.0f);
    delta_ = std::fmod(end_ - start_, 360.0f);
    // The difference lies between -360 and 360 here, so one correction is enough to bring it into
    // -180..180. An exact half turn keeps its sign.
    if (delta_ > 180.0f)
        delta_ -= 360.0f;
    if (delta_ < -180.0f)
        delta_ += 360.0f;
}

void RotateTo::update(float t) {
    if (target_)
        target_->setRotation(start_ + delta_ * t);
}

RotateBy* RotateBy::create(float duration, float degrees) {
    RotateBy* action = make<RotateBy>(duration);
    if (action)
        action->delta_ = degrees;
    return action;
}

RotateBy* RotateBy::clone() const {
    return create(getDuration(), delta_);
}

// The angle is not reduced to one turn as in RotateTo, so a delta of 720 really turns the node
// twice.
void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getRotation();
}

void RotateBy::update(float t) {
    if (target_)
        target_->setRotation(start_ + delta_ * t);
}

// FadeTo / FadeIn / FadeOut

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    FadeTo* action = make<FadeTo>(duration);
    if (action)
        action->to_ = opacity;
    return action;
}

FadeTo* FadeTo::clone() const {
    return create(getDuration(), to_);
}

// FadeIn and FadeOut start from the current opacity as well: a FadeIn on a node already at 255
// changes nothing.
void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getOpacity();
}

void FadeTo::update(float t) {
    if (target_)
        target_->setOpacity(lerpByte(from_, to_, t));
}

FadeIn* FadeIn::create(float duration) {
    FadeIn* action = make<FadeIn>(duration);
    if (action)
        action->to_ = 255;
    return action;
}

FadeIn* FadeIn::clone() const {
    return create(getDuration());
}

FadeOut* FadeOut::create(float duration) {
    FadeOut* action = make<FadeOut>(duration);
    if (action)
        action->to_ = 0;
    return action;
}

FadeOut* FadeOut::clone() const {
    return create(getDuration());
}

// TintTo

TintTo* TintTo::create(float duration, uint8_t r, uint8_t g, uint8_t b) {
    return create(duration, Color3B{r, g, b});
}

TintTo* TintTo::create(float duration, const Color3B& color) {
    TintTo* action = make<TintTo>(duration);
    if (action)
        action->to_ = color;
    return action;
}

TintTo* TintTo::clone() const {
    return create(getDuration(), to_);
}

void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getColor();
}

void TintTo::update(float t) {
    if (!target_)
        return;
    target_->setColor(
        {lerpByte(from_.r, to_.r, t), lerpByte(from_.g, to_.g, t), lerpByte(from_.b, to_.b, t)});
}

// Blink

Blink* Blink::create(float duration, int blinks) {
    Blink* action = make<Blink>(duration);
    // At least one blink, because update divides by times_.
    if (action)
        action->times_ = std::max(1, blinks);
    return action;
}

Blink* Blink::clone() const {
    return create(getDuration(), times_);
}

void Blink::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    originalVisible_ = target->isVisible();
}

void Blink::update(float t) {
    if (!target_)
        return;
    // Each blink is one slice: hidden for its first half, shown for the second.
    const float slice = 1.0f / static_cast<float>(times_);
    // With two blinks a slice is 0.5: t = 0.2 is in the hidden half, t = 0.8 leaves 0.3 and is
    // shown. At t = 1 the remainder is 0 and the node is hidden, so the final visibility has to
    // come from stop.
    const float within = std::fmod(t, slice);
    target_->setVisible(within > slice / 2.0f);
}

void Blink::stop() {
    if (target_)
        target_->setVisible(originalVisible_);
    ActionInterval::stop();
}

// DelayTime

DelayTime* DelayTime::create(float duration) {
    return make<DelayTime>(duration);
}

DelayTime* DelayTime::clone() const {
    return create(getDuration());
}

// Sequence

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    std::vector<FiniteTimeAction*> present;
    for (FiniteTimeAction* action : actions)
        if (action)
            present.push_back(action);
    if (present.empty())
        return nullptr;
    Sequence* sequence = make<Sequence>(0.0f);
    if (!sequence)
        return nullptr;
    // ends_ holds running totals: lengths 1, 2 and 0.5 give 1, 3 and 3.5. Child i runs from
    // ends_[i - 1], or 0 for the first, to ends_[i].
    double end = 0.0;
    for (FiniteTimeAction* action : present) {
        end += action->getDurationExact();
        sequence->actions_.emplace_back(action);
        sequence->ends_.push_back(end);
    }
    // Written directly as a double instead of through the float setter, so it equals the last
    // entry of ends_ and t = 1 finishes the last child.
    sequence->duration_ = end;
    return sequence;
}

// The children are cloned too, since each holds its own target and start values and cannot serve
// two sequences at once.
Sequence* Sequence::clone() const {
    std::vector<FiniteTimeAction*> copies;
    for (const auto& action : actions_)
        copies.push_back(action->clone());
    return create(copies);
}

// No child is started yet; update does that when its turn comes. A child therefore reads the state
// its predecessor left, so a second move begins where the first one ended.
void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    current_ = -1;
    currentFinished_ = false;
}

// Only the child in progress needs stopping: earlier ones were stopped by update and later ones
// have not started.
void Sequence::stop() {
    if (current_ >= 0 && !currentFinished_ && actions_[current_]->getTarget())
        actions_[current_]->stop();
    current_ = -1;
    ActionInterval::stop();
}

void Sequence::update(float t) {
    // Time in seconds, so an action that ends inside this step hands the rest of the step to the next.
    const double time = t >= 1.0f ? duration_ : t * duration_;
    const int count = static_cast<int>(actions_.size());
    // Each pass starts a child, finishes one or returns. With ends 1 and 3 and time 1.5, the first
    // child gets 1.0 and is stopped, then the second starts and gets (1.5 - 1) / 2 = 0.25.
    // Children of no length start and finish in the same pass.
    while (target_) {
        if (current_ < 0 || currentFinished_) {
            const int next = current_ + 1;
            if (next >= count)
                return;
            const double start = next == 0 ? 0.0 : ends_[next - 1];
            if (time + kTimeEpsilon < start)
                return;
            current_ = next;
            currentFinished_ = false;
            actions_[current_]->startWithTarget(target_);
        }
        FiniteTimeAction* action = actions_[current_].get();
        const double start = current_ == 0 ? 0.0 : ends_[current_ - 1];
        if (time + kTimeEpsilon >= ends_[current_]) {
            // Set before the call: if the child's effect stops this sequence, stop() leaves the
            // child alone and it is stopped once, just below.
            currentFinished_ = true;
            action->update(1.0f);
            if (action->getTarget())
                action->stop();
            continue;
        }
        const double length = action->getDurationExact();
        action->update(static_cast<float>(length > 0.0 ? (time - start) / length : 1.0));
        return;
    }
}

// Spawn

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    Spawn* spawn = nullptr;
    for (FiniteTimeAction* action : actions) {
        if (!action)
            continue;
        // Created at the first non-null action, so an empty list or one with only null entries
        // returns null.
        if (!spawn && !(spawn = make<Spawn>(0.0f)))
            return nullptr;
        spawn->actions_.emplace_back(action);
        spawn->duration_ = std::max(spawn->duration_, action->getDurationExact());
    }
    return spawn;
}

Spawn* Spawn::clone() const {
    std::vector<FiniteTimeAction*> copies;
    for (const auto& action : actions_)
        copies.push_back(action->clone());
    return create(copies);
}

// All children start together, before any of them updates. The flags are reset here so that the
// same Spawn can run again, for example inside Repeat.
void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    finished_.assign(actions_.size(), false);
    for (auto& action : actions_)
        action->startWithTarget(target);
}

// finished_ is empty until the first start, hence the size test.
void Spawn::stop() {
    for (size_t i = 0; i < actions_.size(); ++i)
        if (i < finished_.size() && !finished_[i] && actions_[i]->getTarget())
            actions_[i]->stop();
    ActionInterval::stop();
}

void Spawn::update(float t) {
    const double time = t >= 1.0f ? duration_ : t * duration_;
    for (size_t i = 0; i < actions_.size() && target_; ++i) {
        if (finished_[i])
            continue;
        FiniteTimeAction* action = actions_[i].get();
        const double length = action->getDurationExact();
        // Shorter children end early: with lengths 1 and 2, t = 0.5 means time 1, so the first
        // gets 1.0 and is stopped while the second gets 0.5. A child of length 0 ends at once,
        // which keeps the division below from seeing 0.
        const bool ends = time + kTimeEpsilon >= length;
        action->update(ends ? 1.0f : static_cast<float>(time / length));
        if (ends) {
            finished_[i] = true;
            if (action->getTarget())
                action->stop();
        }
    }
}

// Repeat

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    if (!action)
        return nullptr;
    Repeat* repeat = make<Repeat>(0.0f);
    if (!repeat)
        return nullptr;
    repeat->inner_ = action;
    repeat->times_ = times;
    // With times 0 the duration is 0 and the inner action is never started.
    repeat->duration_ = action->getDurationExact() * times;
    return repeat;
}

Repeat* Repeat::clone() const {
    return create(inner_->clone(), times_);
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    completed_ = 0;
    if (times_ > 0)
        inner_->startWithTarget(target);
}

void Repeat::stop() {
    if (completed_ < times_ && inner_->getTarget())
        inner_->stop();
    ActionInterval::stop();
}

void Repeat::update(float t) {
    const double length = inner_->getDurationExact();
    const double time = t >= 1.0f ? duration_ : t * duration_;
    // One update may finish several passes. With length 0.5 and time 1.2, two passes get 1.0 and
    // the third gets (1.2 - 1) / 0.5 = 0.4. Passes of no length all run in a single update.
    while (target_ && completed_ < times_) {
        const double loopStart = completed_ * length;
        if (time + kTimeEpsilon >= loopStart + length) {
            inner_->update(1.0f);
            if (inner_->getTarget())
                inner_->stop();
            ++completed_;
            // Each pass reads the node's state afresh, so relative actions add up: a move by 10
            // repeated three times moves the node by 30. No restart follows the last pass.
            if (completed_ < times_ && target_)
                inner_->startWithTarget(target_);
            continue;
        }
        inner_->update(static_cast<float>(length > 0.0 ? (time - loopStart) / length : 1.0));
        return;
    }
}

// RepeatForever

RepeatForever* RepeatForever::create(ActionInterval* action) {
    if (!action)
        return nullptr;
    auto* repeat = new (std::nothrow) RepeatForever;
    if (!repeat)
        return nullptr;
    repeat->inner_ = action;
    repeat->autorelease();
    return repeat;
}

RepeatForever* RepeatForever::clone() const {
    return create(inner_->clone());
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    inner_->startWithTarget(target);
}

void RepeatForever::stop() {
    if (inner_->getTarget())
        inner_->stop();
    Action::stop();
}

// Works with elapsed seconds instead of a fraction, as there is no total length to take a fraction
// of.
void RepeatForever::step(float dt) {
    if (!target_)
        return;
    inner_->stepExact(dt);
    // A pass that ends inside this step starts the next pass with the rest of the step. A pass of no
    // length runs once per frame.
    for (int passes = 0; target_ && inner_->isDone() && passes < 1000; ++passes) {
        // Read before the restart, because it belongs to the pass that just ended. With a length
        // of 0.5 and 0.7 left over, the next pass also ends and passes 0.2 on to the one after.
        const double rest = inner_->getOvershoot();
        if (inner_->getTarget())
            inner_->stop();
        inner_->startWithTarget(target_);
        if (inner_->getDurationExact() <= 0.0)
            break;
        inner_->stepExact(rest);
    }
}

}  // namespace engine
