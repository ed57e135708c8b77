/*
 * Passes stage events on to the stencil and uses it to mask the children. The stencil is not in
 * the child list, so each Node event has to be forwarded here by hand. Drawing runs in a fixed
 * order: stencil, clipped children, end of clipping.
 */
#include "engine/ClippingNode.h"

#include "engine/Renderer.h"

namespace engine {

ClippingNode* ClippingNode::create() {
    return create(nullptr);
}

ClippingNode* ClippingNode::create(Node* stencil) {
    auto* node = new ClippingNode();
    return autoreleaseIfInitialised(node, node->init(stencil));
}

bool ClippingNode::init() {
    return init(nullptr);
}

bool ClippingNode::init(Node* stencil) {
    if (!Node::init())
        return false;
    setStencil(stencil);
    return true;
}

void ClippingNode::setStencil(Node* stencil) {
    if (stencil_.get() == stencil)
        return;
    // The old stencil must exit before the assignment, which may drop the last reference to it.
    if (stencil_ && isRunning())
        stencil_->onExit();
    stencil_ = stencil;
    // A stencil set while the node is running has missed both enter calls, so it gets them here in
    // the usual order.
    if (stencil_ && isRunning()) {
        stencil_->onEnter();
        stencil_->onEnterTransitionDidFinish();
    }
}

void ClippingNode::onEnter() {
    Node::onEnter();
    if (stencil_)
        stencil_->onEnter();
}

void ClippingNode::onEnterTransitionDidFinish() {
    Node::onEnterTransitionDidFinish();
    if (stencil_)
        stencil_->onEnterTransitionDidFinish();
}

void ClippingNode::onExit() {
    // Mirrors onEnter(): the stencil entered last, so it leaves first.
    if (stencil_)
        stencil_->onExit();
    Node::onExit();
}

void ClippingNode::cleanup() {
    if (stencil_)
        stencil_->cleanup();
    Node::cleanup();
}

void ClippingNode::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    // Returning before beginStencil() means a hidden node leaves no clipping phase open in the
    // renderer.
    if (!isVisible())
        return;
    const AffineTransform world = getNodeToParentTransform().then(parentTransform);
    renderer.beginStencil(alphaThreshold_);
    // The stencil lives in the clipping node's space, like a child.
    if (stencil_)
        stencil_->visit(renderer, world);
    renderer.beginClippedContent(inverted_);
    visitChildren(renderer, world);
    renderer.endClipping();
}

}  // namespace engine
