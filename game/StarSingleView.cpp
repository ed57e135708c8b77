#include "game/StarSingleView.h"

#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Random.h"
#include "guilib/Classes/gui/puxHelper.h"

namespace {

const char* const kGoldSplashImage = "img/gold_splash.png";
constexpr float kSplashStep = 0.01f;
constexpr int kGoldSplashActionTag = 0x5347;

}  // namespace

StarSingleView* StarSingleView::createWithSpriteFrameName(const std::string& frameName) {
    auto* icon = new StarSingleView();
    return engine::autoreleaseIfInitialised(icon, icon->initWithSpriteFrameName(frameName));
}

bool StarSingleView::initWithSpriteFrameName(const std::string& frameName) {
    return engine::Sprite::initWithSpriteFrameName(frameName);
}

void StarSingleView::startGoldSplashing(engine::Node* icon) {
    auto* star = dynamic_cast<StarSingleView*>(icon);
    if (star == nullptr || !star->getIsEnable()) {
        return;
    }
    // One chain at a time: a restart replaces the running cycle instead of adding a second one.
    if (star->m_goldSplash != nullptr) {
        star->m_goldSplash->stopActionByTag(kGoldSplashActionTag);
    }
    star->splashOnce();
}

void StarSingleView::splashOnce() {
    if (m_goldSplash == nullptr) {
        m_goldSplash = pux_CreateSprite(kGoldSplashImage);
        m_goldSplash->setBlendFunc(engine::BlendFunc::screen());
        m_goldSplash->setOpacity(0);
        addChild(m_goldSplash);
    }
    const engine::Vec2 fraction = kGoldSplashPositions[engine::randomInt31() % 5];
    const int rest =
        kGoldSplashMinRest + engine::randomInt31() % (kGoldSplashMaxRest - kGoldSplashMinRest + 1);
    const engine::Size& size = getContentSize();
    engine::Action* cycle = engine::Sequence::create(
        engine::MoveTo::create(kSplashStep, engine::Vec2(fraction.x * size.width, fraction.y * size.height)),
        engine::FadeIn::create(kSplashStep), engine::DelayTime::create(static_cast<float>(rest)),
        engine::FadeOut::create(kSplashStep),
        // The next cycle starts from the end of this one (not through startGoldSplashing, which would
        // stop the sequence that is calling it).
        // The icon is reached through the splash's parent, so a cycle never outlives its icon.
        engine::CallFuncN::create([](engine::Node* splash) {
            if (auto* icon = dynamic_cast<StarSingleView*>(splash->getParent())) {
                icon->splashOnce();
            }
        }));
    cycle->setTag(kGoldSplashActionTag);
    m_goldSplash->runAction(cycle);
}
