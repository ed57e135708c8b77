#pragma once
// The favourite toggle of a song row: a heart that shows one cached frame when liked and another when not,
// and flips on a completed tap. Sliding off before lifting cancels the tap. The owner learns the new state
// through the update function; liking (not unliking) plays the click.

#include <functional>
#include <string>

#include "engine/EventListenerTouchOneByOne.h"
#include "engine/RefPtr.h"
#include "engine/Sprite.h"

class LikeButton : public engine::Sprite {
  public:
    using UpdateCallback = std::function<void(LikeButton* button, bool isLike)>;

    /// A button in state `isLike` showing the cached frame `likeFrameName` or `likeDisableFrameName`, its
    /// touch listener registered (autoreleased); null when the frame is not cached.
    static LikeButton* create(bool isLike, const std::string& likeFrameName,
                              const std::string& likeDisableFrameName);

    virtual std::string getLikeStr() { return m_likeStr; }
    virtual void setLikeStr(const std::string& name) { m_likeStr = name; }
    virtual std::string getLikeDisableStr() { return m_likeDisableStr; }
    virtual void setLikeDisableStr(const std::string& name) { m_likeDisableStr = name; }
    virtual bool getIsLike() { return m_isLike; }
    /// Stores the state only; updateIsLike also changes the picture.
    virtual void setIsLike(bool isLike) { m_isLike = isLike; }

    /// Called after each toggle with the button and its new state.
    void setIsLikeUpdateCallback(UpdateCallback callback) { m_update = std::move(callback); }
    /// Stores the state and shows its frame.
    void updateIsLike(bool isLike);

  protected:
    LikeButton() = default;
    bool initWithState(bool isLike, const std::string& likeFrameName,
                       const std::string& likeDisableFrameName);

  private:
    bool hitTest(engine::Touch* touch) const;
    bool onTouchBegan(engine::Touch* touch);
    void onTouchMoved(engine::Touch* touch);
    void onTouchEnded(engine::Touch* touch);

    bool m_isLike = false;
    std::string m_likeStr;
    std::string m_likeDisableStr;
    bool m_movedOut = false;
    UpdateCallback m_update;
    engine::RefPtr<engine::EventListenerTouchOneByOne> m_listener;
};
