#pragma once
// A layer filled with one colour and opacity.

#include "engine/Layer.h"
#include "engine/Renderer.h"

namespace engine {

class LayerColor : public Layer {
  public:
    /// A transparent black layer the size of the design area.
    static LayerColor* create();
    /// A layer the size of the design area, filled with `color`.
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init() override;
    virtual bool initWithColor(const Color4B& color, float width, float height);
    virtual bool initWithColor(const Color4B& color);

    void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }
    const BlendFunc& getBlendFunc() const { return blend_; }
    void changeWidth(float width);
    void changeHeight(float height);
    void changeWidthAndHeight(float width, float height);

    void draw(Renderer& renderer, const AffineTransform& world) override;

  protected:
    LayerColor();

  private:
    BlendFunc blend_ = BlendFunc::alpha();
};

}  // namespace engine
