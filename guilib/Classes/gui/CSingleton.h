#pragma once
// Lazy process-wide instance of a class: created on first use, destroyed on request. Each instance joins
// the engine's singleton list when it is made, with releaseInstance as its reset.

#include <typeinfo>

#include "engine/SingletonRegistry.h"

template <typename T>
class CSingleton {
  public:
    /// The instance, created on the first call.
    static T* getInstance() {
        if (instance_ == nullptr) {
            instance_ = new T();
            engine::registerSingleton(&instance_, typeid(T).name(), engine::SingletonScope::Application,
                                      &releaseInstance);
        }
        return instance_;
    }
    /// Destroys the instance; the next getInstance() makes a new one.
    static void releaseInstance() {
        T* old = instance_;
        instance_ = nullptr;
        delete old;
    }
    /// The instance if it exists, without creating it.
    static T* peekInstance() { return instance_; }

    CSingleton() = delete;

  private:
    static inline T* instance_ = nullptr;
};
