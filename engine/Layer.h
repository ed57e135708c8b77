#pragma once
// A full-screen container node (the size of the design area, positioned by its bottom-left corner).

#include "engine/Node.h"

namespace engine {

class Layer : public Node {
  public:
    /// An empty layer the size of the visible design area (autoreleased), or null.
    static Layer* create();
    bool init() override;

  protected:
    Layer();
};

}  // namespace engine
