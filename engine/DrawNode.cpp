/*
 * Shapes are cut into triangles when they are requested, not when they are drawn. A call first
 * checks that its vertices fit under the 16-bit index limit, then appends vertices and indices to
 * two lists shared by the whole node; a shape that does not fit is skipped whole. draw() moves and
 * tints a copy of the vertices, so the stored ones stay in node space and the node can move or
 * fade without its shapes being rebuilt.
 */
#include "engine/DrawNode.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
Color4B toBytes(const Color4F& c) {
    // Clamping first keeps the cast in range; adding 0.5 rounds to nearest, so 0.5 gives 127.5 +
    // 0.5 = 128.
    const auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}
}  // namespace

DrawNode* DrawNode::create() {
    auto* node = new DrawNode();
    return autoreleaseIfInitialised(node, node->init());
}

// Callers check roomFor() beforehand, which keeps the returned index at 65534 or below and the
// cast lossless.
uint16_t DrawNode::addVertex(Vec2 p, const Color4F& color) {
    vertices_.push_back({p, {0, 0}, toBytes(color)});
    return static_cast<uint16_t>(vertices_.size() - 1);
}

void DrawNode::addTriangle(uint16_t a, uint16_t b, uint16_t c) {
    indices_.push_back(a);
    indices_.push_back(b);
    indices_.push_back(c);
}

// Corners must follow the outline in order, since both triangles share the diagonal from a to c.
void DrawNode::addQuad(Vec2 a, Vec2 b, Vec2 c, Vec2 d, const Color4F& color) {
    if (!roomFor(4))
        return;
    const uint16_t ia = addVertex(a, color);
    const uint16_t ib = addVertex(b, color);
    const uint16_t ic = addVertex(c, color);
    const uint16_t id = addVertex(d, color);
    addTriangle(ia, ib, ic);
    addTriangle(ia, ic, id);
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, float angle, unsigned segments, float scaleX,
                               float scaleY, const Color4F& color) {
    segments = std::max(segments, 3u);
    if (!roomFor(segments) || radius <= 0)
        return;
    const auto first = static_cast<uint16_t>(vertices_.size());
    const float step = 2.0f * kPi / static_cast<float>(segments);
    for (unsigned i = 0; i < segments; ++i) {
        const float a = angle + step * static_cast<float>(i);
        addVertex({center.x + radius * std::cos(a) * scaleX, center.y + radius * std::sin(a) * scaleY},
                  color);
    }
    // Zig-zag across the rim rather than a fan from the centre: the same shape in two fewer triangles,
    // each a thin band whose bounding box is small, which is what a software rasteriser pays for.
    unsigned left = 0;
    // Two rim indices close in on each other by turns until no vertex lies between them. Five
    // segments give (0,1,4), (1,3,4) and (1,2,3): three triangles, always two fewer than the
    // segments.
    unsigned right = segments - 1;
    while (right - left >= 2) {
        addTriangle(static_cast<uint16_t>(first + left), static_cast<uint16_t>(first + left + 1),
                    static_cast<uint16_t>(first + right));
        ++left;
        if (right - left >= 2) {
            addTriangle(static_cast<uint16_t>(first + left), static_cast<uint16_t>(first + right - 1),
                        static_cast<uint16_t>(first + right));
            --right;
        }
    }
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, float angle, unsigned segments,
                               const Color4F& color) {
    drawSolidCircle(center, radius, angle, segments, 1.0f, 1.0f, color);
}

void DrawNode::drawPolygon(const Vec2* points, int count, const Color4F& fillColor, float borderWidth,
                           const Color4F& borderColor) {
    if (!points || count < 3)
        return;
    int n = count;
    if (points[n - 1] == points[0])
        --n;
    // Reserves the worst case up front: n vertices for the fill plus four for each of the n border
    // segments. A square needs 20, and is never left with only part of its border.
    if (n < 3 || !roomFor(static_cast<size_t>(n) * 5))
        return;
    if (fillColor.a > 0) {
        const auto first = static_cast<uint16_t>(vertices_.size());
        for (int i = 0; i < n; ++i)
            addVertex(points[i], fillColor);
        for (int i = 1; i + 1 < n; ++i)
            addTriangle(first, static_cast<uint16_t>(first + i), static_cast<uint16_t>(first + i + 1));
    }
    if (borderWidth > 0 && borderColor.a > 0) {
        // The modulo closes the outline from the last corner to the first. Half the width goes to
        // each side of an edge, and coming after the fill puts the border's triangles later in the
        // list.
        for (int i = 0; i < n; ++i)
            drawSegment(points[i], points[(i + 1) % n], borderWidth * 0.5f, borderColor);
    }
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    addQuad(origin, {destination.x, origin.y}, destination, {origin.x, destination.y}, color);
}

void DrawNode::drawDot(const Vec2& position, float radius, const Color4F& color) {
    drawSolidCircle(position, radius, 0.0f, 24, color);
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color) {
    const Vec2 d = to - from;
    const float length = d.length();
    // A zero length would divide by zero below; repeated polygon corners therefore add no border
    // segment.
    if (length <= 0 || radius <= 0)
        return;
    // Extended by the half-width at both ends so that the segments of a border meet at the corners.
    const Vec2 along = d / length * radius;
    const Vec2 across{-along.y, along.x};
    // From (0,0) to (10,0) with radius 1, the quad spans x from -1 to 11 and y from -1 to 1.
    const Vec2 a = from - along;
    const Vec2 b = to + along;
    addQuad(a - across, b - across, b + across, a + across, color);
}

void DrawNode::clear() {
    vertices_.clear();
    indices_.clear();
}

void DrawNode::draw(Renderer& renderer, const AffineTransform& world) {
    if (indices_.empty())
        return;
    const uint8_t opacity = getDisplayedOpacity();
    const Color3B tint = getDisplayedColor();
    // The copy keeps the vertex order, so the stored indices fit it unchanged.
    scratch_.resize(vertices_.size());
    for (size_t i = 0; i < vertices_.size(); ++i) {
        const Color4B c = vertices_[i].color;
        // Integer scaling rounds down: a red of 200 under a tint of 128 gives 25600 / 255 = 100,
        // while 255 leaves a channel as it was.
        scratch_[i] = {world.apply(vertices_[i].position),
                       {0, 0},
                       {static_cast<uint8_t>(c.r * tint.r / 255), static_cast<uint8_t>(c.g * tint.g / 255),
                        static_cast<uint8_t>(c.b * tint.b / 255), static_cast<uint8_t>(c.a * opacity / 255)}};
    }
    renderer.drawTriangles(nullptr, scratch_.data(), static_cast<int>(scratch_.size()), indices_.data(),
                           static_cast<int>(indices_.size()), blend_);
}

}  // namespace engine
