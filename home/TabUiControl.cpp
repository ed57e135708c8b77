/*
 * Lays out a row of tab buttons once, then turns each click into a change of the active tab.
 * initView gives every button its array index as tag and a listener; a click reaches
 * onTabClickCallback, which reads the tag back and hands it to ActiveTab. ActiveTab shows one
 * page, tells the owner, then moves the highlight to the button's x. Both steps work on the same
 * array, which the destructor frees.
 */
#include "home/TabUiControl.h"

#include "engine/ActionInterval.h"
#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/Sprite.h"
#include "songdata/Audio.h"

namespace {

constexpr int kBgZOrder = -2;
constexpr int kHighlightZOrder = -1;
constexpr int kActivePageZOrder = 1;
constexpr int kHiddenPageZOrder = 0;

}  // namespace

TabUiControl* TabUiControl::create(STabBtnData* tabs, int count, float width, float height, bool isSort,
                                   engine::Sprite* tabBg, engine::Sprite* tabHighlight) {
    auto* control = new TabUiControl(tabs, count);
    control->setContentSize(engine::Size(width, height));
    control->setTabBg(tabBg);
    control->setTabHighlight(tabHighlight);
    control->setIsSort(isSort);
    return engine::autoreleaseIfInitialised(control, control->init());
}

TabUiControl::TabUiControl(STabBtnData* tabs, int count) : m_tabs(tabs), m_count(count) {}

TabUiControl::~TabUiControl() {
    delete[] m_tabs;
}

bool TabUiControl::init() {
    // Zero tabs with a null array pass and give an empty row.
    if (!engine::Node::init() || m_count < 0 || (m_tabs == nullptr && m_count > 0)) {
        return false;
    }
    initView();
    return true;
}

const STabBtnData* TabUiControl::getTab(int index) const {
    return index >= 0 && index < m_count ? &m_tabs[index] : nullptr;
}

void TabUiControl::initView() {
    const engine::Size& size = getContentSize();
    // One factor fits the background to the control's width and is also applied to the highlight
    // and buttons: a background 320 wide in a control 640 wide gives 2. It stays 1 without a
    // background or with one of zero width, which would divide by zero.
    float scale = 1.0f;
    if (m_tabBg != nullptr && m_tabBg->getContentSize().width > 0.0f) {
        scale = size.width / m_tabBg->getContentSize().width;
    }
    if (m_tabBg != nullptr) {
        m_tabBg->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
        m_tabBg->setScale(scale);
        m_tabBg->setPosition(size.width / 2.0f, 0.0f);
        addChild(m_tabBg, kBgZOrder);
    }
    if (m_tabHighlight != nullptr) {
        m_tabHighlight->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
        m_tabHighlight->setScale(scale);
        addChild(m_tabHighlight, kHighlightZOrder);
    }
    float placedWidth = 0.0f;
    for (int i = 0; i < m_count; ++i) {
        engine::Button* button = m_tabs[i].button;
        if (button == nullptr) {
            continue;
        }
        const float w = button->getContentSize().width;
        button->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        button->addClickEventListener([this](engine::Ref* sender) { onTabClickCallback(sender); });
        // The tag is the array index, not the count of buttons placed, so a skipped entry leaves a
        // hole and later clicks still find their own entry.
        button->setTag(i);
        button->setScale(scale);
        // In sorted layout, three buttons 100 wide get their centres at 50, 150 and 250. Otherwise
        // index 1 sits in the middle: with width 640 and buttons 200 wide, the centres are 210,
        // 320 and 430.
        const float x = m_isSort ? placedWidth + w / 2.0f
                                 : size.width / 2.0f + static_cast<float>(i - 1) * w * kCentredSpacing;
        button->setPosition(x, size.height / 2.0f);
        placedWidth += w;
        addChild(button);
    }
}

void TabUiControl::onTabClickCallback(engine::Ref* sender) {
    auto* node = dynamic_cast<engine::Node*>(sender);
    if (node == nullptr) {
        return;
    }
    Audio::getInstance()->playClickEffect();
    ActiveTab(node->getTag(), false);
}

void TabUiControl::ActiveTab(int index, bool animate) {
    // Stored before the callback runs, so an owner that asks for the active index there gets the
    // new one.
    m_activeIndex = index;
    if (index < 0 || index >= m_count) {
        return;
    }
    // The callback may replace the scene or remove the control; keep it until this call ends.
    engine::RefPtr<TabUiControl> self(this);
    const float windowWidth = engine::Director::instance().getWinSize().width;
    for (int i = 0; i < m_count; ++i) {
        engine::Node* page = m_tabs[i].page;
        if (page == nullptr) {
            continue;
        }
        const bool active = i == index;
        page->setVisible(active);
        page->setLocalZOrder(active ? kActivePageZOrder : kHiddenPageZOrder);
        // Inactive pages are hidden and also parked one window width to the left, so becoming
        // active must reset the position as well as the visibility.
        page->setPosition(active ? 0.0f : -windowWidth, 0.0f);
    }
    if (m_tabCallback) {
        m_tabCallback(index);
    }
    engine::Button* button = m_tabs[index].button;
    if (m_tabHighlight != nullptr && button != nullptr) {
        const engine::Vec2 target(button->getPositionX(), 0.0f);
        // A move still running from an earlier activation would go on pulling the highlight to its
        // old target.
        m_tabHighlight->stopAllActions();
        if (animate) {
            m_tabHighlight->runAction(engine::MoveTo::create(kHighlightMoveDuration, target));
        } else {
            m_tabHighlight->setPosition(target);
        }
    }
}
