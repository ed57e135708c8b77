#pragma once
// The port marker at the bottom edge of a port tile (short or full), also carried by a connector. Drawn with
// the screen blend.

#include "engine/Sprite.h"

class ChordPortNode : public engine::Sprite {
  public:
    /// A marker of frame "chord/chord_port_short.png" when `isShortPort` is 1, else "chord/chord_port.png";
    /// null on failure.
    static ChordPortNode* create(int isShortPort);
    bool initWithShortPort(int isShortPort);

    virtual int getIsShortPort();
    virtual void setIsShortPort(int isShortPort);

    /// The click burst: fades the marker out and plays the click effect at the tile.
    void startAni();

  protected:
    ChordPortNode() = default;

  private:
    int m_isShortPort = 0;
};
