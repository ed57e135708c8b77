#pragma once
// A row of three icons showing 0-6 earned stars: counts 0-3 show three stars of which the first `count`
// are lit, counts 4-6 three crowns (the ranks above three stars) of which the first `count - 3` are lit.
// The view has no texture of its own; its content size is measured from the lit icon when the icons are
// built, so that the row centres on its position.

#include <array>
#include <string>

#include "engine/Sprite.h"

class StarSingleView;

class StarsView : public engine::Sprite {
  public:
    static constexpr int kIconCount = 3;

    /// A view for `starsCount` with `diffPosX` extra room per icon and the frame names of the lit and
    /// unlit star and crown (autoreleased). It has no icons until show().
    static StarsView* create(int starsCount, float diffPosX, const std::string& starIconStr,
                             const std::string& starIconDisableStr, const std::string& crownIconStr,
                             const std::string& crownIconDisableStr);

    virtual int getStarsCount() { return m_starsCount; }
    virtual void setStarsCount(int count) { m_starsCount = count; }
    virtual float getDiffPosX() { return m_diffPosX; }
    virtual void setDiffPosX(float diff) { m_diffPosX = diff; }
    virtual std::string getStarIconStr() { return m_starIconStr; }
    virtual void setStarIconStr(const std::string& name) { m_starIconStr = name; }
    virtual std::string getStarIconDisableStr() { return m_starIconDisableStr; }
    virtual void setStarIconDisableStr(const std::string& name) { m_starIconDisableStr = name; }
    virtual std::string getCrownIconStr() { return m_crownIconStr; }
    virtual void setCrownIconStr(const std::string& name) { m_crownIconStr = name; }
    virtual std::string getCrownIconDisableStr() { return m_crownIconDisableStr; }
    virtual void setCrownIconDisableStr(const std::string& name) { m_crownIconDisableStr = name; }

    /// Builds the three icons for StarsCount (replacing any shown before). Animated, the lit icons pop in
    /// one after another and the rest appear at once when the chain reaches them; a count of 7 or more
    /// shows nothing. Icons whose frame is missing are left out.
    void show(bool animated);
    /// Shows `count` at once, then pulses the row (the game scene calls it for each star earned).
    void updateStarsView(int count);
    /// Starts the gold splash on each lit icon.
    void startGoldSplashing();
    /// Icon `index` (0-2, left to right), or null when not built.
    StarSingleView* getIcon(int index) const;

  protected:
    StarsView() = default;

  private:
    void removeIcons();
    void popFrom(int index);

    int m_starsCount = 0;
    float m_diffPosX = 0.0f;
    std::string m_starIconStr;
    std::string m_starIconDisableStr;
    std::string m_crownIconStr;
    std::string m_crownIconDisableStr;
    std::array<StarSingleView*, kIconCount> m_icons{};  // children of the view while built
};
