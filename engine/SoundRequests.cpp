/*
 * Turns each sound request into one text line for the observer and keeps two flags, active and
 * paused, from which musicWanted() derives whether music should be heard; effects leave those
 * flags alone.
 */
#include "engine/SoundRequests.h"

#include <cstdio>

namespace engine {

namespace {

std::string formatNumber(float value) {
    char text[32];
    // %g drops trailing zeros, so 1.0f is reported as "1" and 0.5f as "0.5".
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

}  // namespace

void SoundRequests::report(const std::string& event) const {
    if (observer_)
        observer_(event);
}

void SoundRequests::effect(const std::string& path, float pitch, float pan, float gain) const {
    report("effect " + path + " pitch=" + formatNumber(pitch) + " pan=" + formatNumber(pan) +
           " gain=" + formatNumber(gain));
}

void SoundRequests::music(const std::string& path, bool loop) {
    report("music " + path + " loop=" + (loop ? "1" : "0"));
    musicActive_ = true;
    musicPaused_ = false;
}

void SoundRequests::pause() {
    report("pause");
    // Without active music the pause is reported but not stored.
    if (musicActive_)
        musicPaused_ = true;
}

void SoundRequests::resume() {
    report("resume");
    musicPaused_ = false;
}

void SoundRequests::stop() {
    report("stop");
    musicActive_ = false;
    musicPaused_ = false;
}

void SoundRequests::end() {
    report("end");
    musicActive_ = false;
    musicPaused_ = false;
}

}  // namespace engine
