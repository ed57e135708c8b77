#pragma once
// A system-font label: text in an installed font (a family name such as "Verdana" resolves through
// fontconfig, falling back to a face that covers the text, so Chinese shows when a CJK face is
// installed). The text renders to a texture when text, font, size, dimensions or alignment change; the
// text colour, the node colour and the opacity tint that texture when drawing, so they cost nothing.
// The texture holds pixels at the view's scale (whole quarters, 1 to 4), so text stays sharp in large
// windows. Lines break only at '\n'; with dimensions set, lines align within the given width and the block
// within the given height.

#include <string>

#include "engine/FontCache.h"
#include "engine/Node.h"
#include "engine/RefPtr.h"
#include "engine/Renderer.h"
#include "engine/Texture2D.h"

namespace engine {

enum class TextVAlignment { Top, Center, Bottom };

class Label : public Node {
  public:
    /// A label of `text` in the system font `font` at `size` points; `dimensions` of zero size fit the
    /// text. Null when the size is not positive.
    static Label* createWithSystemFont(const std::string& text, const std::string& font, float size,
                                       const Size& dimensions = Size(),
                                       TextAlignment hAlignment = TextAlignment::Left,
                                       TextVAlignment vAlignment = TextVAlignment::Top);
    bool initWithSystemFont(const std::string& text, const std::string& font, float size,
                            const Size& dimensions, TextAlignment hAlignment, TextVAlignment vAlignment);

    virtual void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    void setSystemFontName(const std::string& font);
    const std::string& getSystemFontName() const { return font_; }
    void setSystemFontSize(float size);
    float getSystemFontSize() const { return size_; }
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return dimensions_; }
    void setHorizontalAlignment(TextAlignment alignment);
    TextAlignment getHorizontalAlignment() const { return hAlign_; }
    void setVerticalAlignment(TextVAlignment alignment);
    TextVAlignment getVerticalAlignment() const { return vAlign_; }
    /// The text's own colour, multiplied with the node's colour and opacity.
    void setTextColor(const Color4B& color) { textColor_ = color; }
    const Color4B& getTextColor() const { return textColor_; }
    const BlendFunc& getBlendFunc() const { return blend_; }
    void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }
    /// The rendered text (null for empty text or when no font could be found).
    Texture2D* getTexture() const { return texture_.get(); }

    void draw(Renderer& renderer, const AffineTransform& world) override;

  protected:
    Label() = default;

  private:
    void render();
    static float pixelScale();

    std::string text_;
    std::string font_;
    float size_ = 12.0f;
    Size dimensions_;
    TextAlignment hAlign_ = TextAlignment::Left;
    TextVAlignment vAlign_ = TextVAlignment::Top;
    Color4B textColor_{255, 255, 255, 255};
    BlendFunc blend_ = BlendFunc::alpha();
    RefPtr<Texture2D> texture_;
    Rect textRect_;               // where the rendered text sits in the content, node points
    float renderedScale_ = 1.0f;  // texture pixels per point
};

}  // namespace engine
