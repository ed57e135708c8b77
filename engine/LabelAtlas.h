#pragma once
// A character-map label: text drawn from a grid image whose cells hold consecutive characters, starting
// at the map's first character, left to right and top to bottom. Every character takes one cell's width;
// characters the map does not hold leave a gap.

#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/RefPtr.h"
#include "engine/Renderer.h"
#include "engine/Texture2D.h"

namespace engine {

class LabelAtlas : public Node {
  public:
    /// A label of `text` drawn from the image `charMapFile` (cells `itemWidth` x `itemHeight` points,
    /// the first cell showing `startCharMap`); null when the image cannot load or a cell size is not
    /// positive.
    static LabelAtlas* create(const std::string& text, const std::string& charMapFile, int itemWidth,
                              int itemHeight, int startCharMap);
    bool initWithString(const std::string& text, const std::string& charMapFile, int itemWidth,
                        int itemHeight, int startCharMap);
    bool initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                        int startCharMap);

    /// Shows `text`; the content size becomes (characters x cell width, cell height).
    virtual void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    Texture2D* getTexture() const { return texture_.get(); }
    const BlendFunc& getBlendFunc() const { return blend_; }
    void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }

    void draw(Renderer& renderer, const AffineTransform& world) override;

  protected:
    LabelAtlas() = default;

  private:
    void rebuild();

    std::string text_;
    RefPtr<Texture2D> texture_;
    int itemWidth_ = 0;
    int itemHeight_ = 0;
    int startChar_ = 0;
    BlendFunc blend_ = BlendFunc::alpha();
    std::vector<Vertex> vertices_;  // node space; colour applied when drawing
    std::vector<uint16_t> indices_;
    std::vector<Vertex> scratch_;
};

}  // namespace engine
