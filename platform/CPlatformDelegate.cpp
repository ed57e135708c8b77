/*
 * Passes the game's banner, advertisement, rating and alert requests to the host, and turns the
 * host's reports into delayed steps. A report updates its flag at once and goes through runLater,
 * which schedules one step per key; the step then clears its key, and the banner step also posts
 * notifications and runs the stored callback. Building the instance sets the class path that the
 * requests depend on, so they go through getInstance.
 */
#include "platform/CPlatformDelegate.h"

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/NotificationCenter.h"
#include "engine/Scheduler.h"
#include "engine/SingletonRegistry.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "platform/CAndroidIosDelegate.h"
#include "platform/CJavaHelper.h"

namespace {

// JNI form of the class name, with slashes instead of dots.
constexpr const char* kToolkitClass = "cn/brimvale/toolkit/FunctionLibrary";
// Scheduler keys: together with the delegate as target, each identifies one pending step, so they
// must stay distinct.
constexpr const char* kBannerStep = "CPlatformDelegate.bannerStep";
constexpr const char* kCloseStep = "CPlatformDelegate.closeStep";
constexpr const char* kVedioEndStep = "CPlatformDelegate.vedioEndStep";

CAndroidIosDelegate* bridge() {
    return CSingleton<CAndroidIosDelegate>::getInstance();
}

// Runs a stored callback action, kept alive should its own function replace it.
void runRetained(engine::ActionInstant* action) {
    if (action == nullptr) {
        return;
    }
    action->retain();
    action->execute();
    action->release();
}

}  // namespace

CPlatformDelegate* CPlatformDelegate::getInstance() {
    // Made again after a reset, so its constructor points the toolkit helper at the toolkit class again.
    static CPlatformDelegate* instance = nullptr;
    if (instance == nullptr) {
        instance = new CPlatformDelegate();
        // The registered function deletes the instance and nulls the pointer, so the next
        // getInstance call builds a new one instead of returning a dangling pointer.
        engine::registerSingleton(&instance, "CPlatformDelegate", engine::SingletonScope::Application, [] {
            delete instance;
            instance = nullptr;
        });
    }
    return instance;
}

CPlatformDelegate::CPlatformDelegate() {
    CSingleton<CJavaHelper>::getInstance()->setClassPath(kToolkitClass);
}

CPlatformDelegate::~CPlatformDelegate() {
    // Gives up the references held on the two stored actions.
    engine::safeRelease(m_bannerShowCall);
    engine::safeRelease(m_rateTouchCallBack);
}

void CPlatformDelegate::setBannerShowCall(engine::ActionInstant* action) {
    engine::replaceRetained(m_bannerShowCall, action);
}

void CPlatformDelegate::setRateTouchCallBack(engine::ActionInstant* action) {
    engine::replaceRetained(m_rateTouchCallBack, action);
}

void CPlatformDelegate::setBannerVisible(bool visible) {
    // Stored as well as sent, because bannerStep consults it when a banner appears later.
    m_bannerVisible = visible;
    bridge()->setBannerVisible(visible);
}

void CPlatformDelegate::setBannerIsAtTop(bool top) {
    m_bannerAtTop = top;
    bridge()->setBannerIsAtTop(top);
}

float CPlatformDelegate::getBannerHeight() {
    return bridge()->getBannerHeight() + kBannerMargin;
}

void CPlatformDelegate::onBannerShow() {
    m_bannerShown = true;
    runLater(kBannerStep, kBannerStepDelay, &CPlatformDelegate::bannerStep);
}

void CPlatformDelegate::doRequestFullAd() {
    bridge()->doRequestFullAd();
}

void CPlatformDelegate::onFullAdClose() {
    // Both close reports share one key. If a second arrives within the 0.5 s, the flag takes the
    // newer value while the pending step keeps its original time.
    m_isClickCloseFinish = false;
    runLater(kCloseStep, kCloseStepDelay, &CPlatformDelegate::closeStep);
}

void CPlatformDelegate::onFullAdClickClose() {
    m_isClickCloseFinish = true;
    runLater(kCloseStep, kCloseStepDelay, &CPlatformDelegate::closeStep);
}

void CPlatformDelegate::doVedioPlayCallBack() {
    runLater(kVedioEndStep, kCloseStepDelay, &CPlatformDelegate::vedioEndStep);
}

void CPlatformDelegate::doRate() {
    // The callback runs first, so the game has reacted before the host is asked to open its page.
    runRetained(m_rateTouchCallBack);
    bridge()->doRate();
}

void CPlatformDelegate::doAlert(const char* text) {
    bridge()->doAlert(text);
}

void CPlatformDelegate::runLater(const char* step, float delay, void (CPlatformDelegate::*stepFunction)()) {
    engine::Scheduler& scheduler = engine::Director::instance().getScheduler();
    // A report that arrives while its step is pending adds no second run.
    if (scheduler.isScheduled(step, this)) {
        return;
    }
    // The delegate is also the target, matching the isScheduled test above and the unschedule call
    // in each step.
    scheduler.scheduleOnce([this, stepFunction](float) { (this->*stepFunction)(); }, this, delay, step);
}

void CPlatformDelegate::bannerStep() {
    // Clearing the key before the notifications and the callback lets a report made during them
    // schedule a fresh step.
    engine::Director::instance().getScheduler().unschedule(kBannerStep, this);
    engine::NotificationCenter& notifications = engine::Director::instance().getNotificationCenter();
    notifications.postNotification("BannerShow");
    notifications.postNotification("BannerShow2");
    // The host may show a banner it was told to hide before it had one.
    if (!m_bannerVisible) {
        // Goes straight to the host, since the stored wish is already false and needs no update.
        bridge()->setBannerVisible(false);
    }
    runRetained(m_bannerShowCall);
}

void CPlatformDelegate::closeStep() {
    engine::Director::instance().getScheduler().unschedule(kCloseStep, this);
}

void CPlatformDelegate::vedioEndStep() {
    engine::Director::instance().getScheduler().unschedule(kVedioEndStep, this);
}
