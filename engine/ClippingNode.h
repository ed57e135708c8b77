#pragma once
// A node whose children show only where its stencil node draws, or everywhere except there when
// inverted. With an alpha threshold below 1 only stencil texels more opaque than the threshold count;
// at 1 (the default) all of the stencil's geometry counts. The stencil is not a child: it is drawn into
// the mask only, but it enters and leaves the stage with the clipping node, so its actions run.

#include "engine/Node.h"
#include "engine/RefPtr.h"

namespace engine {

class ClippingNode : public Node {
  public:
    static ClippingNode* create();
    /// A clipping node with `stencil` (retained); null stencil clips everything away (or nothing when
    /// inverted).
    static ClippingNode* create(Node* stencil);
    bool init() override;
    virtual bool init(Node* stencil);

    Node* getStencil() const { return stencil_.get(); }
    void setStencil(Node* stencil);
    bool isInverted() const { return inverted_; }
    void setInverted(bool inverted) { inverted_ = inverted; }
    float getAlphaThreshold() const { return alphaThreshold_; }
    void setAlphaThreshold(float threshold) { alphaThreshold_ = threshold; }

    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void cleanup() override;

  protected:
    ClippingNode() = default;

  private:
    RefPtr<Node> stencil_;
    bool inverted_ = false;
    float alphaThreshold_ = 1.0f;
};

}  // namespace engine
