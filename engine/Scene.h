#pragma once
// The root of a stage: a node the size of the design area, positioned by its bottom-left corner.

#include "engine/Node.h"

namespace engine {

class Scene : public Node {
  public:
    /// An empty scene the size of the visible design area (autoreleased), or null.
    static Scene* create();
    bool init() override;

  protected:
    Scene();
};

}  // namespace engine
