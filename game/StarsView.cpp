/*
 * Builds a row of three icons from one count and replaces the whole row when the count changes.
 * show clears the old icons, picks star or crown frames, sizes the row from the lit frame and
 * places the icons; when animated it hands over to popFrom, which moves along the row through
 * actions run on the icons. m_icons holds plain pointers to child nodes, so a slot must be cleared
 * whenever its icon is detached. startGoldSplashing works on those slots and so does nothing
 * before show has filled them.
 */
#include "game/StarsView.h"

#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "game/StarSingleView.h"

namespace {

constexpr int kStarsPerMode = 3;
constexpr int kMaxCount = 6;
constexpr int kPulseActionTag = 0x5356;

}  // namespace

StarsView* StarsView::create(int starsCount, float diffPosX, const std::string& starIconStr,
                             const std::string& starIconDisableStr, const std::string& crownIconStr,
                             const std::string& crownIconDisableStr) {
    auto* view = new StarsView();
    view->setStarsCount(starsCount);
    view->setDiffPosX(diffPosX);
    view->setStarIconStr(starIconStr);
    view->setStarIconDisableStr(starIconDisableStr);
    view->setCrownIconStr(crownIconStr);
    view->setCrownIconDisableStr(crownIconDisableStr);
    // The qualified name runs the base class's init directly; the settings above are only stored,
    // and show reads them later.
    return engine::autoreleaseIfInitialised(view, view->engine::Sprite::init());
}

StarSingleView* StarsView::getIcon(int index) const {
    return index >= 0 && index < kIconCount ? m_icons[static_cast<size_t>(index)] : nullptr;
}

void StarsView::removeIcons() {
    // Taken by reference so that the assignment below clears the slot in the array; a copy would
    // leave a pointer to an icon that may already be destroyed.
    for (StarSingleView*& icon : m_icons) {
        if (icon != nullptr) {
            icon->removeFromParent();
            icon = nullptr;
        }
    }
}

void StarsView::show(bool animated) {
    removeIcons();
    const int count = getStarsCount();
    // The old icons are gone by this point, so a count that is too high leaves the row empty.
    if (count > kMaxCount) {
        return;
    }
    const bool crowns = count > kStarsPerMode;
    // A count of 5 means crowns with the first 2 lit; 3 means stars with all 3 lit; zero or less
    // lights none.
    const int lit = crowns ? count - kStarsPerMode : count;
    const std::string litFrame = crowns ? getCrownIconStr() : getStarIconStr();
    const std::string unlitFrame = crowns ? getCrownIconDisableStr() : getStarIconDisableStr();

    engine::Size measured;
    // The probe is only measured and never added to the view. If the lit frame is missing, the
    // size stays zero and the row's width comes from the extra room alone.
    if (StarSingleView* probe = StarSingleView::createWithSpriteFrameName(litFrame)) {
        measured = probe->getContentSize();
    }
    setContentSize(engine::Size((measured.width + getDiffPosX()) * kIconCount, measured.height));
    const engine::Size& size = getContentSize();

    for (int i = 0; i < kIconCount; ++i) {
        const bool isLit = i < lit;
        StarSingleView* icon = StarSingleView::createWithSpriteFrameName(isLit ? litFrame : unlitFrame);
        if (icon == nullptr) {
            // The slot stays null and the other icons keep their places, since positions depend on
            // i and not on how many were built.
            continue;
        }
        icon->setIsEnable(isLit);
        icon->setTag(isLit ? 1 : 0);
        // With a 60-point frame and 10 points of extra room the row is 210 wide, and the centres
        // fall at about 35, 104 and 174.
        icon->setPosition(static_cast<float>((0.167 + 0.33 * i) * size.width),
                          static_cast<float>(size.height / 2.0));
        if (animated) {
            // Icons start invisible because popFrom reveals them in turn; otherwise the later ones
            // would show before their pop.
            icon->setOpacity(0);
        }
        addChild(icon);
        m_icons[static_cast<size_t>(i)] = icon;
    }
    if (animated) {
        popFrom(0);
    }
}

// Pops icon `index` in when it is lit and hands on to the next once it has popped; the first unlit icon
// and everything after it appear at once.
void StarsView::popFrom(int index) {
    if (index >= kIconCount) {
        return;
    }
    StarSingleView* icon = m_icons[static_cast<size_t>(index)];
    // A null slot ends the chain just as an unlit icon does, and whatever icons remain are made
    // visible here.
    if (icon == nullptr || !icon->getIsEnable()) {
        for (int i = index; i < kIconCount; ++i) {
            if (StarSingleView* rest = m_icons[static_cast<size_t>(i)]) {
                rest->setOpacity(255);
            }
        }
        return;
    }
    const bool last = index == kIconCount - 1;
    // With this pause a lit icon takes 0.01 + 0.15 + 0.2 + 0.1 = 0.46 seconds before the next one
    // starts; the last icon has nothing to hand on to.
    engine::FiniteTimeAction* wait = last ? nullptr : engine::DelayTime::create(0.1f);
    engine::FiniteTimeAction* next =
        last ? nullptr : engine::CallFuncN::create([index](engine::Node* popped) {
            // The view is looked up through the icon's parent and not captured, so an icon that
            // has been detached ends the chain.
            if (auto* view = dynamic_cast<StarsView*>(popped->getParent())) {
                view->popFrom(index + 1);
            }
        });
    icon->runAction(
        engine::Sequence::create({engine::FadeIn::create(0.01f), engine::ScaleTo::create(0.15f, 1.3f),
                                  engine::ScaleTo::create(0.2f, 1.0f), wait, next}));
}

void StarsView::updateStarsView(int count) {
    setStarsCount(count);
    removeIcons();
    // Takes off children that are not in m_icons too. The slots were cleared just before, so none
    // is left pointing at a removed icon.
    removeAllChildren();
    show(false);
    // Stars earned in quick succession restart the pulse rather than stacking two of them.
    stopActionByTag(kPulseActionTag);
    // Both steps go to fixed scales, so a pulse that replaces an unfinished one still ends at 1.0.
    engine::Action* pulse =
        engine::Sequence::create(engine::ScaleTo::create(0.1f, 1.1f), engine::ScaleTo::create(0.1f, 1.0f));
    pulse->setTag(kPulseActionTag);
    runAction(pulse);
}

void StarsView::startGoldSplashing() {
    for (StarSingleView* icon : m_icons) {
        if (icon != nullptr) {
            icon->startGoldSplashing(icon);
        }
    }
}
