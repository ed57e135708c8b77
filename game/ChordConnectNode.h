#pragma once
// The connector between a long tile and the port tile that follows it in the next lane: a port marker at its
// foot and a line one lane pitch long, which lights up once the finger slides along it. The chord layer
// turns it by 90 or 270 degrees to point from the long tile towards the port tile.

#include "engine/Sprite.h"

class ChordPortNode;

class ChordConnectNode : public engine::Sprite {
  public:
    /// A connector `length` points long (pointing up before it is turned); null on failure.
    static ChordConnectNode* create(float length);
    bool initWithLength(float length);

    virtual float getHeight();
    virtual void setHeight(float height);
    virtual bool getIsPressed();
    /// true lights the line and hides the marker; it stays lit (later calls change nothing).
    virtual void setIsPressed(bool pressed);

  protected:
    ChordConnectNode() = default;

  private:
    float m_height = 0.0f;
    bool m_isPressed = false;
    ChordPortNode* m_portNode = nullptr;
    engine::Sprite* m_line = nullptr;
    engine::Sprite* m_pressedLine = nullptr;
};
