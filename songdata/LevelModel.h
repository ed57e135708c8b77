#pragma once
// A difficulty level of the catalogue: the starting tile speed of its songs and how much each speed-up adds.

#include "engine/Ref.h"

class LevelModel : public engine::Ref {
  public:
    LevelModel() = default;
    ~LevelModel() override = default;

    /// The level number that songs refer to.
    virtual int getLevel() { return m_level; }
    virtual void setLevel(int level) { m_level = level; }
    /// Starting tile speed, eighth notes per second.
    virtual float getInitSpeed() { return m_initSpeed; }
    virtual void setInitSpeed(float speed) { m_initSpeed = speed; }
    /// Speed added each time a run goes faster, eighth notes per second.
    virtual float getmGrowUpSpeed() { return m_growUpSpeed; }
    virtual void setmGrowUpSpeed(float speed) { m_growUpSpeed = speed; }

  private:
    int m_level = 0;
    float m_initSpeed = 0.0f;
    float m_growUpSpeed = 0.0f;
};
