#pragma once
// Intrusive reference counting. An object starts with one reference owned by whoever constructed it;
// create() functions hand that reference to the autorelease pool, so a freshly created object lives until
// the end of the frame unless somebody retains it (adding a node to a parent retains it).

namespace engine {

class Ref {
  public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    /// Adds a reference.
    void retain();
    /// Drops a reference; the object is deleted when the last one goes.
    void release();
    /// Hands one reference to the current autorelease pool, which releases it when drained. Returns this.
    Ref* autorelease();
    /// The number of references, including those the autorelease pool holds.
    unsigned getReferenceCount() const { return referenceCount_; }

  protected:
    Ref() = default;

  private:
    unsigned referenceCount_ = 1;
};

/// Retains `object` if not null.
inline void safeRetain(Ref* object) {
    if (object)
        object->retain();
}
/// Releases `object` if not null.
inline void safeRelease(Ref* object) {
    if (object)
        object->release();
}
/// Makes `slot` hold `object` in place of what it held: retains the new one before releasing the old
/// one, so assigning what the slot already holds is safe. Either may be null.
template <typename T>
void replaceRetained(T*& slot, T* object) {
    if (slot == object)
        return;
    safeRetain(object);
    safeRelease(slot);
    slot = object;
}
/// The create() convention's last step: `object` handed to the autorelease pool when `initialised`,
/// otherwise destroyed and null.
template <typename T>
T* autoreleaseIfInitialised(T* object, bool initialised) {
    if (object == nullptr || !initialised) {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}

}  // namespace engine
