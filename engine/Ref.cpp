/*
 * Counts owners without atomics or locks, so an object shared between threads needs outside
 * synchronisation; deletion happens inside the release that reaches zero.
 */
#include "engine/Ref.h"

#include <cassert>

#include "engine/AutoreleasePool.h"

namespace engine {

Ref::~Ref() = default;

void Ref::retain() {
    assert(referenceCount_ > 0 && "retain of a destroyed object");
    ++referenceCount_;
}

void Ref::release() {
    assert(referenceCount_ > 0 && "release of a destroyed object");
    if (--referenceCount_ == 0)
        delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::instance().addObject(this);
    return this;
}

}  // namespace engine
