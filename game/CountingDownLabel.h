#pragma once
// The countdown shown before a run starts and again when a stopped run continues: a ready picture, then a go
// picture, each popping up and standing for a moment, then the finish callback. The whole countdown takes
// 2.1 s; between countdowns the label is hidden at scale 0.01.

#include <functional>

#include "engine/Sprite.h"

enum COUNTING_DOWN_TYPE {
    COUNTING_DOWN_TYPE_START = 0,  // the start countdown (the only one the game uses)
};

class CountingDownLabel : public engine::Sprite {
  public:
    using FinishCallback = std::function<void(CountingDownLabel*)>;

    /// An empty, hidden label whose content size is 0.2 x the window size; null on failure.
    static CountingDownLabel* create();
    bool init() override;

    virtual COUNTING_DOWN_TYPE getCountingDownType();
    virtual void setCountingDownType(COUNTING_DOWN_TYPE type);

    /// Called with the label when a countdown has finished.
    void setCountingFinishCallback(FinishCallback callback);
    /// Runs the whole countdown from the start (a countdown still running is abandoned).
    void startCountingDown();

  protected:
    CountingDownLabel() = default;

  private:
    void showStep(const char* frameName, bool last);
    void finishCounting();

    COUNTING_DOWN_TYPE m_countingDownType = COUNTING_DOWN_TYPE_START;
    FinishCallback m_finishCallback;
};
