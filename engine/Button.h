#pragma once
// A push button: a normal, a pressed and a disabled image (files or sprite frames), a click listener, and
// the enabled and visible switches. The pressed image shows while a finger that went down on the button is
// inside it; the click fires when that finger lifts inside. A button inside a scroll view only takes
// touches within the scroll view's visible rectangle.

#include <functional>
#include <string>

#include "engine/Node.h"
#include "engine/RefPtr.h"

namespace engine {

class EventListenerTouchOneByOne;
class Sprite;

class Button : public Node {
  public:
    /// Where image names are looked up: image files (through the texture cache) or the sprite-frame cache.
    enum class TextureType { Local, Plist };
    using ClickCallback = std::function<void(Ref* sender)>;

    /// A button without images (autoreleased).
    static Button* create();
    /// A button of the given images (empty names: none); null when the normal image cannot be loaded.
    static Button* create(const std::string& normalImage, const std::string& pressedImage = "",
                          const std::string& disabledImage = "", TextureType type = TextureType::Local);
    bool init() override;
    bool init(const std::string& normalImage, const std::string& pressedImage,
              const std::string& disabledImage, TextureType type);
    ~Button() override;

    /// Loads one image; false (the previous image kept) when `name` cannot be loaded. An empty name
    /// removes the image. The content size follows the normal image.
    bool loadTextureNormal(const std::string& name, TextureType type = TextureType::Local);
    bool loadTexturePressed(const std::string& name, TextureType type = TextureType::Local);
    bool loadTextureDisabled(const std::string& name, TextureType type = TextureType::Local);
    /// Loads all three; false when any non-empty name fails.
    bool loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                      TextureType type = TextureType::Local);

    /// Called with the button as sender when a tap completes on it; replaces the previous listener.
    void addClickEventListener(ClickCallback callback) { click_ = std::move(callback); }
    /// A disabled button ignores touches and shows its disabled image (the normal one greyed without one).
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    /// True while a finger that went down on the button is inside it.
    bool isHighlighted() const { return highlighted_; }
    /// Whether a claimed touch is hidden from the listeners behind the button (on by default).
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const;
    /// When set, the pressed look also scales the button's images by `zoom` (e.g. 1.1); 1 turns it off.
    void setPressedZoom(float zoom);
    float getPressedZoom() const { return pressedZoom_; }

    /// Whether a world point lies on the button (its content rectangle, within any clipping scroll view).
    bool hitTest(const Vec2& worldPoint) const;

    /// The sprites showing each state, or null when that image is not set.
    Sprite* getNormalSprite() const { return normal_.get(); }
    Sprite* getPressedSprite() const { return pressed_.get(); }
    Sprite* getDisabledSprite() const { return disabled_.get(); }

    void setContentSize(const Size& size) override;
    void onEnter() override;
    void onExit() override;

  protected:
    Button();

  private:
    bool loadInto(RefPtr<Sprite>& slot, const std::string& name, TextureType type);
    void updateLook();
    bool isShownOnStage() const;
    bool onTouchBegan(const Vec2& location);
    void onTouchMoved(const Vec2& location);
    void onTouchEnded(const Vec2& location);
    void onTouchCancelled();

    RefPtr<Sprite> normal_;
    RefPtr<Sprite> pressed_;
    RefPtr<Sprite> disabled_;
    RefPtr<EventListenerTouchOneByOne> listener_;
    ClickCallback click_;
    bool enabled_ = true;
    bool highlighted_ = false;
    bool tracking_ = false;
    float pressedZoom_ = 1.0f;
};

}  // namespace engine
