#pragma once
// The row of tabs at the bottom of the home and results scenes: lays out the given buttons, numbers them
// by their index, and on a click plays the click sound and reports the tab to its owner. Optionally it
// moves a highlight under the active tab and shows the active tab's page (hiding the others off screen).
//
// The layout is made once, when the control is created; the background, highlight and sort flag must be
// known by then, which is why create() takes them.

#include <functional>

#include "engine/Node.h"

namespace engine {
class Button;
class Sprite;
}  // namespace engine

/// One tab. The control receives an array of these made with new[] and deletes it with delete[].
struct STabBtnData {
    engine::Button* button = nullptr;  // null: the entry is skipped
    engine::Node* spare = nullptr;     // not used by the control
    engine::Node* page = nullptr;      // shown while this tab is active; not owned
};

class TabUiControl : public engine::Node {
  public:
    /// Horizontal step between tabs laid out around the centre, as a fraction of a tab's width.
    static constexpr float kCentredSpacing = 0.55f;
    /// Seconds the highlight takes to reach a tab when activation is animated.
    static constexpr float kHighlightMoveDuration = 0.2f;

    /// A control of `count` tabs (taking ownership of `tabs`) sized `width` x `height`, laid out left to
    /// right (`isSort`) or around its centre, over an optional background scaled to the width and with an
    /// optional highlight (autoreleased). Null (the array deleted) when `count` is negative or `tabs` is
    /// null with tabs to lay out.
    static TabUiControl* create(STabBtnData* tabs, int count, float width, float height, bool isSort,
                                engine::Sprite* tabBg, engine::Sprite* tabHighlight);
    ~TabUiControl() override;

    /// Makes tab `index` the active one: shows its page, calls the tab callback and moves the highlight.
    /// An index outside the tabs is only stored.
    void ActiveTab(int index, bool animate);
    /// The buttons' click handler: plays the click sound and activates the sender's tab.
    void onTabClickCallback(engine::Ref* sender);

    virtual int getActiveIndex() { return m_activeIndex; }
    /// Only stores the index (use ActiveTab to switch).
    virtual void setActiveIndex(int index) { m_activeIndex = index; }
    virtual engine::Sprite* getTabBg() { return m_tabBg; }
    virtual void setTabBg(engine::Sprite* tabBg) { m_tabBg = tabBg; }
    virtual engine::Sprite* getTabHighlight() { return m_tabHighlight; }
    virtual void setTabHighlight(engine::Sprite* tabHighlight) { m_tabHighlight = tabHighlight; }
    virtual bool getIsSort() { return m_isSort; }
    virtual void setIsSort(bool isSort) { m_isSort = isSort; }

    int getCount() const { return m_count; }
    /// The entry of tab `index`, or null outside the tabs.
    const STabBtnData* getTab(int index) const;

    /// Called with the tab index on every activation, also of the tab already active.
    std::function<void(int index)> m_tabCallback;

  protected:
    TabUiControl(STabBtnData* tabs, int count);
    bool init() override;
    void initView();

  private:
    STabBtnData* m_tabs;
    int m_count;
    engine::Sprite* m_tabBg = nullptr;         // a child once the view is built
    engine::Sprite* m_tabHighlight = nullptr;  // a child once the view is built
    bool m_isSort = true;
    int m_activeIndex = 0;
};
