#pragma once
// The pool of deferred releases. The Director drains it once per frame, after drawing; tests drain it
// through the test host. Main thread only.

#include <cstddef>
#include <vector>

namespace engine {

class Ref;

class AutoreleasePool {
  public:
    /// The process-wide pool.
    static AutoreleasePool& instance();

    /// Takes over one reference of `object`, released at the next drain.
    void addObject(Ref* object);
    /// Releases every object added so far (objects autoreleased during the drain wait for the next one).
    void drain();
    /// True if `object` has a pending release here.
    bool contains(const Ref* object) const;
    /// Number of pending releases.
    size_t size() const { return objects_.size(); }

  private:
    AutoreleasePool() = default;
    std::vector<Ref*> objects_;
};

}  // namespace engine
