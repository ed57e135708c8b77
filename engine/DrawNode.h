#pragma once
// A node of drawn shapes (solid circles, filled polygons with borders, dots, segments), kept as coloured
// triangles in node space until cleared. Stencils of clipping nodes are usually draw nodes.

#include <vector>

#include "engine/Node.h"
#include "engine/Renderer.h"

namespace engine {

class DrawNode : public Node {
  public:
    static DrawNode* create();

    /// A filled circle of `segments` sides (at least 3) around `center`, turned by `angle` radians and
    /// stretched by the scales.
    void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned segments, float scaleX,
                         float scaleY, const Color4F& color);
    void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned segments,
                         const Color4F& color);
    /// A polygon filled with `fillColor` (convex, or star-shaped around its first corner) and, when
    /// `borderWidth` > 0, a border of that width centred on its edges. A closing corner equal to the first
    /// is allowed.
    void drawPolygon(const Vec2* vertices, int count, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawDot(const Vec2& position, float radius, const Color4F& color);
    /// A line of `radius` half-width between two points.
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);
    /// Forgets every shape.
    void clear();

    const BlendFunc& getBlendFunc() const { return blend_; }
    void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }
    /// Triangles drawn so far (tests, statistics).
    size_t getTriangleCount() const { return indices_.size() / 3; }

    void draw(Renderer& renderer, const AffineTransform& world) override;

  protected:
    DrawNode() = default;

  private:
    uint16_t addVertex(Vec2 p, const Color4F& color);
    void addTriangle(uint16_t a, uint16_t b, uint16_t c);
    void addQuad(Vec2 a, Vec2 b, Vec2 c, Vec2 d, const Color4F& color);
    bool roomFor(size_t vertices) const { return vertices_.size() + vertices <= 65535; }

    std::vector<Vertex> vertices_;
    std::vector<uint16_t> indices_;
    std::vector<Vertex> scratch_;
    BlendFunc blend_ = BlendFunc::alpha();
};

}  // namespace engine
