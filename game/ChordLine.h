#pragma once
// The bar of a long tile: a bottom, a centre and a top piece stacked upwards, the centre stretched so that
// the bar is as tall as asked. Line type 0 is the tile's body, 1 its pressed overlay.

#include "engine/Sprite.h"

enum CHORD_LINE_TYPE {
    CHORD_LINE_TYPE_NORMAL = 0,
    CHORD_LINE_TYPE_PRESSED = 1,
};

class ChordLine : public engine::Sprite {
  public:
    /// A bar of the given type at its smallest height (bottom + top); null on failure.
    static ChordLine* create(CHORD_LINE_TYPE lineType);
    bool initWithLineType(CHORD_LINE_TYPE lineType);

    virtual CHORD_LINE_TYPE getLineType();
    virtual void setLineType(CHORD_LINE_TYPE lineType);
    virtual float getHeight();
    /// Stretches the centre piece so that the bar is `height` tall (never below bottom + top).
    virtual void setHeight(float height);

    /// Width of the top piece, the bar's width.
    float getLineWidth() const { return m_width; }

  protected:
    ChordLine() = default;

  private:
    CHORD_LINE_TYPE m_lineType = CHORD_LINE_TYPE_NORMAL;
    float m_height = 0.0f;
    float m_width = 0.0f;
    engine::Sprite* m_top = nullptr;
    engine::Sprite* m_center = nullptr;
    engine::Sprite* m_bottom = nullptr;
    float m_topHeight = 0.0f;
    float m_centerHeight = 0.0f;
    float m_bottomHeight = 0.0f;
};
