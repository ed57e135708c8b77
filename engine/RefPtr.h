#pragma once
// A retaining pointer for members and containers: holds one reference to a Ref-derived object.

#include <cstddef>
#include <utility>

#include "engine/Ref.h"

namespace engine {

template <typename T>
class RefPtr {
  public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    /// Retains `object`.
    RefPtr(T* object) : ptr_(object) { safeRetain(ptr_); }
    RefPtr(const RefPtr& other) : ptr_(other.ptr_) { safeRetain(ptr_); }
    RefPtr(RefPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    template <typename U>
    RefPtr(const RefPtr<U>& other) : ptr_(other.get()) {
        safeRetain(ptr_);
    }
    ~RefPtr() { safeRelease(ptr_); }

    RefPtr& operator=(const RefPtr& other) {
        reset(other.ptr_);
        return *this;
    }
    RefPtr& operator=(RefPtr&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(ptr_, std::exchange(other.ptr_, nullptr));
            safeRelease(old);
        }
        return *this;
    }
    RefPtr& operator=(T* object) {
        reset(object);
        return *this;
    }
    RefPtr& operator=(std::nullptr_t) {
        reset(nullptr);
        return *this;
    }

    /// Points at `object` (retained) and releases the previous one; safe when both are the same.
    void reset(T* object = nullptr) {
        safeRetain(object);
        T* old = std::exchange(ptr_, object);
        safeRelease(old);
    }
    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    bool operator==(const RefPtr& other) const { return ptr_ == other.ptr_; }
    bool operator==(const T* other) const { return ptr_ == other; }

  private:
    T* ptr_ = nullptr;
};

}  // namespace engine
