#pragma once
// The instant actions: function calls, show, hide and remove-self.

#include <functional>

#include "engine/Action.h"

namespace engine {

class CallFunc : public ActionInstant {
  public:
    /// Calls `function` when the action runs; null if the function is empty.
    static CallFunc* create(std::function<void()> function);
    CallFunc* clone() const override;
    void execute() override;

  protected:
    CallFunc() = default;

  private:
    std::function<void()> function_;
};

class CallFuncN : public ActionInstant {
  public:
    /// Calls `function(target)` when the action runs; null if the function is empty.
    static CallFuncN* create(std::function<void(Node*)> function);
    CallFuncN* clone() const override;
    void execute() override;

  private:
    std::function<void(Node*)> function_;
};

class Show : public ActionInstant {
  public:
    static Show* create();
    Show* clone() const override;
    void execute() override;
};

class Hide : public ActionInstant {
  public:
    static Hide* create();
    Hide* clone() const override;
    void execute() override;
};

class RemoveSelf : public ActionInstant {
  public:
    /// Removes the target from its parent (with cleanup unless `cleanup` is false).
    static RemoveSelf* create(bool cleanup = true);
    RemoveSelf* clone() const override;
    void execute() override;

  private:
    bool cleanup_ = true;
};

}  // namespace engine
