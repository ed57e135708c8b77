/*
 * Drives CPlatformDelegate from both sides: game code sending wishes to a recorded host, and host
 * events coming back through the Java entry points. A banner report leads to a delayed step that
 * posts two notifications, hides the banner again if it is unwanted and then runs the stored
 * callback. Time moves only when a test runs Director frames, so delays are exact and need no
 * sleeping. The delegate is a singleton, so SetUp puts its wishes and callbacks back to known
 * values and TearDown detaches what refers to the fixture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/ActionInstant.h"
#include "engine/Director.h"
#include "engine/HostBridge.h"
#include "engine/NotificationCenter.h"
#include "engine/Scheduler.h"
#include "platform/CJavaHelper.h"
#include "platform/CPlatformDelegate.h"
#include "platform/HostToolkitEntryPoints.h"

namespace {

constexpr const char* kToolkit = "cn/brimvale/toolkit/FunctionLibrary";

class PlatformDelegateTest : public ::testing::Test {
  protected:
    // The order matters. The host must be installed before the delegate's setters run, and the
    // record is cleared after them, so a test sees only its own calls. Both wishes start as true.
    void SetUp() override {
        engine::Director::instance().reset();
        auto host = std::make_unique<engine::RecordingHost>();
        host_ = host.get();
        host_->acceptClass(kToolkit);
        engine::HostBridge::instance().setBackend(std::move(host));
        delegate_ = CPlatformDelegate::getInstance();
        delegate_->setBannerShowCall(nullptr);
        delegate_->setRateTouchCallBack(nullptr);
        delegate_->setBannerVisible(true);
        delegate_->setBannerIsAtTop(true);
        host_->clear();
        // The hook captures this fixture, so TearDown must remove it before the fixture is
        // destroyed.
        engine::Director::instance().getNotificationCenter().setPostHook(
            [this](const std::string& name, engine::Ref*) { posts_.push_back(name); });
    }
    void TearDown() override {
        delegate_->setBannerShowCall(nullptr);
        delegate_->setRateTouchCallBack(nullptr);
        engine::Director::instance().getNotificationCenter().setPostHook({});
        engine::Director::instance().reset();
        engine::HostBridge::instance().setBackend(nullptr);
    }
    /// Runs frames of 10 ms for `seconds`.
    void run(float seconds) {
        // Adding 0.5 rounds to the nearest frame count, so a float product just under a whole
        // number doesn't lose a frame: 0.08 s gives 8.5, cut to 8 frames.
        for (int i = 0; i < static_cast<int>(seconds * 100.0f + 0.5f); ++i) {
            engine::Director::instance().frame(0.01f);
        }
    }
    // Returns the first argument of each recorded setBannerVisible call, oldest first. at(0)
    // throws if a call was recorded without arguments.
    std::vector<engine::HostValue> bannerVisibleCalls() const {
        std::vector<engine::HostValue> values;
        for (const auto& call : host_->callsTo("setBannerVisible")) {
            values.push_back(call.args.at(0));
        }
        return values;
    }

    // Not owned: the bridge holds the host, and the delegate is the process-wide instance.
    engine::RecordingHost* host_ = nullptr;
    CPlatformDelegate* delegate_ = nullptr;
    std::vector<std::string> posts_;
};

// The fixture never calls setClassPath itself; the tests here depend on the path already being the
// toolkit's, as that is the class the host accepts.
TEST_F(PlatformDelegateTest, PointsTheHostCallHelperAtTheToolkit) {
    EXPECT_EQ(CSingleton<CJavaHelper>::getInstance()->getClassPath(), kToolkit);
}

TEST_F(PlatformDelegateTest, ABannerReportReHidesABannerThatShouldBeHidden) {
    int callbacks = 0;
    delegate_->setBannerShowCall(engine::CallFunc::create([&] {
        ++callbacks;
        EXPECT_EQ(posts_.size(), 2u);  // after both notifications
    }));
    delegate_->setBannerVisible(false);
    delegate_->onBannerShow();
    EXPECT_TRUE(delegate_->getBannerIsShown());
    // After 8 frames the 0.1 s step is still waiting; the 4 frames that follow bring the total to
    // 0.12 s and let it run.
    run(0.08f);
    EXPECT_TRUE(posts_.empty());
    run(0.04f);
    EXPECT_EQ(posts_, (std::vector<std::string>{"BannerShow", "BannerShow2"}));
    // The first false is the wish set by the test, the second is sent by the step.
    EXPECT_EQ(bannerVisibleCalls(), (std::vector<engine::HostValue>{false, false}));
    EXPECT_EQ(callbacks, 1);
    // A further second shows that the step does not repeat.
    run(1.0f);
    EXPECT_EQ(posts_.size(), 2u);
    EXPECT_EQ(callbacks, 1);
}

// The wish is still true from SetUp, so the step posts its notifications but sends the host
// nothing.
TEST_F(PlatformDelegateTest, AVisibleBannerIsLeftAlone) {
    delegate_->onBannerShow();
    run(0.2f);
    EXPECT_EQ(posts_, (std::vector<std::string>{"BannerShow", "BannerShow2"}));
    EXPECT_TRUE(bannerVisibleCalls().empty());
}

TEST_F(PlatformDelegateTest, ReportsWhileTheStepIsPendingPostOnceAndDoNotDelayIt) {
    delegate_->onBannerShow();
    run(0.05f);
    delegate_->onBannerShow();
    // The step keeps the first report's time (0.1 s after it), not restarted by the second.
    run(0.07f);
    // 0.12 s have passed since the first report. A step restarted by the second report would be
    // due at 0.15 s, and the list would still be empty.
    EXPECT_EQ(posts_, (std::vector<std::string>{"BannerShow", "BannerShow2"}));
    run(0.3f);
    EXPECT_EQ(posts_.size(), 2u);
    // Once the step has run, a new report gets a step of its own.
    delegate_->onBannerShow();
    run(0.2f);
    EXPECT_EQ(posts_.size(), 4u);
}

TEST_F(PlatformDelegateTest, TheBannerHeightHasItsMargin) {
    // With no backend the height from the host counts as 0, leaving only the margin of 15; a host
    // answer of 100 then gives 115. From here on host_ no longer refers to the installed host.
    engine::HostBridge::instance().setBackend(nullptr);
    EXPECT_FLOAT_EQ(delegate_->getBannerHeight(), 15.0f);
    auto host = std::make_unique<engine::RecordingHost>();
    host->registerMethod(kToolkit, "getBannerHeight", "()F",
                         [](std::span<const engine::HostValue>) { return engine::HostValue(100.0f); });
    engine::HostBridge::instance().setBackend(std::move(host));
    EXPECT_FLOAT_EQ(delegate_->getBannerHeight(), 115.0f);
}

TEST_F(PlatformDelegateTest, WishesAndRequestsReachTheHost) {
    delegate_->setBannerIsAtTop(false);
    delegate_->setBannerVisible(false);
    delegate_->doRequestFullAd();
    delegate_->doAlert("No songs marked yet");
    // The getters answer from the delegate's own stored wishes, which are kept as well as being
    // sent to the host.
    EXPECT_FALSE(delegate_->getBannerIsAtTop());
    EXPECT_FALSE(delegate_->getBannerVisibleWish());
    const auto& calls = host_->calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].name, "setBannerIsTop");
    EXPECT_EQ(calls[0].args.at(0), engine::HostValue(false));
    EXPECT_EQ(calls[1].name, "setBannerVisible");
    EXPECT_EQ(calls[2].name, "doRequestFullAd");
    EXPECT_EQ(calls[3].name, "alert");
    EXPECT_EQ(calls[3].args.at(0), engine::HostValue(std::string("No songs marked yet")));
}

TEST_F(PlatformDelegateTest, RatingRunsTheCallbackBeforeTheHost) {
    // 99 is a start value that no correct run leaves behind: if the callback didn't run, the check
    // for 0 would fail.
    size_t hostCallsSeen = 99;
    delegate_->setRateTouchCallBack(engine::CallFunc::create([&] { hostCallsSeen = host_->calls().size(); }));
    delegate_->doRate();
    EXPECT_EQ(hostCallsSeen, 0u);
    ASSERT_EQ(host_->callsTo("doRate").size(), 1u);
    // Without a callback the request must still reach the host, giving a second recorded call.
    delegate_->setRateTouchCallBack(nullptr);
    delegate_->doRate();
    EXPECT_EQ(host_->callsTo("doRate").size(), 2u);
}

TEST_F(PlatformDelegateTest, CallbackActionsAreRetainedAndReleased) {
    engine::CallFunc* first = engine::CallFunc::create([] {});
    engine::CallFunc* second = engine::CallFunc::create([] {});
    // The test holds its own references so that both objects stay alive while their counts are
    // read, even after the delegate lets go. They are given back at the end.
    first->retain();
    second->retain();
    const unsigned base = first->getReferenceCount();
    delegate_->setBannerShowCall(first);
    EXPECT_EQ(first->getReferenceCount(), base + 1);
    delegate_->setBannerShowCall(first);  // the same object again: no second reference
    EXPECT_EQ(first->getReferenceCount(), base + 1);
    delegate_->setBannerShowCall(second);
    // Replacing the callback releases the old one, so its count returns to the base value.
    EXPECT_EQ(first->getReferenceCount(), base);
    EXPECT_EQ(delegate_->getBannerShowCall(), second);
    delegate_->setBannerShowCall(nullptr);
    first->release();
    second->release();
}

TEST_F(PlatformDelegateTest, CloseAndVideoStepsRunOnceAndEnd) {
    engine::Scheduler& scheduler = engine::Director::instance().getScheduler();
    delegate_->onFullAdClickClose();
    EXPECT_TRUE(delegate_->getIsClickCloseFinish());
    delegate_->onFullAdClose();
    EXPECT_FALSE(delegate_->getIsClickCloseFinish());
    delegate_->doVedioPlayCallBack();
    const size_t pending = scheduler.getTimerCount();
    EXPECT_EQ(pending, 2u);  // one close step and one video-end step
    // 60 frames outlast both delayed steps. An empty timer list then shows that they ended, and
    // the checks after it that they neither posted nor called the host.
    run(0.6f);
    EXPECT_EQ(scheduler.getTimerCount(), 0u);
    EXPECT_TRUE(posts_.empty());
    EXPECT_TRUE(host_->calls().empty());
}

TEST_F(PlatformDelegateTest, EntryPointsReachTheDelegateOnTheMainThread) {
    // The events come in on a foreign thread. Joining it first means a flag that is still false
    // shows the work waiting for a frame, not a thread that hasn't run yet.
    std::thread hostThread([] {
        Java_cn_brimvale_toolkit_FunctionLibrary_onBannerShow(nullptr, nullptr);
        Java_cn_brimvale_toolkit_FunctionLibrary_onInterstitialClickClosed(nullptr, nullptr);
    });
    hostThread.join();
    EXPECT_FALSE(delegate_->getIsClickCloseFinish());  // not yet: queued for the main thread
    // Long enough for the queued events to be delivered and for the 0.1 s banner step that follows
    // from one of them.
    run(0.2f);
    EXPECT_TRUE(delegate_->getIsClickCloseFinish());
    EXPECT_EQ(posts_, (std::vector<std::string>{"BannerShow", "BannerShow2"}));

    Java_cn_brimvale_toolkit_FunctionLibrary_onInterstitialClosed(nullptr, nullptr);
    Java_cn_brimvale_toolkit_FunctionLibrary_onVedioAdEnd(nullptr, nullptr);
    // Two frames deliver the queued events, which clears the flag, but are too short for the
    // delayed steps, so both timers are still pending.
    run(0.02f);
    EXPECT_FALSE(delegate_->getIsClickCloseFinish());
    EXPECT_EQ(engine::Director::instance().getScheduler().getTimerCount(), 2u);
}

TEST_F(PlatformDelegateTest, TheOtherEntryPointsChangeNothing) {
    Java_cn_brimvale_toolkit_RewardedAdsLibrary_onNativeRewardedAdLoaded(nullptr, nullptr);
    Java_cn_brimvale_toolkit_RewardedAdsLibrary_onRewardedAdViewed(nullptr, nullptr);
    Java_cn_brimvale_toolkit_RewardedAdsLibrary_onRewardedAdClicked(nullptr, nullptr);
    Java_cn_brimvale_toolkit_RewardedAdsLibrary_onRewardedAdCanceled(nullptr, nullptr);
    Java_cn_brimvale_toolkit_AdmobNativeUtils_onBannerHeightMeasured(nullptr, nullptr);
    Java_cn_brimvale_toolkit_SocialShareLibrary_onShareSuccess(nullptr, nullptr);
    Java_cn_brimvale_toolkit_SocialShareLibrary_onShareError(nullptr, nullptr, nullptr);
    Java_cn_brimvale_toolkit_SocialShareLibrary_onInviteSuccess(nullptr, nullptr);
    // A full second gives queued or delayed work time to show up before the checks that nothing
    // was posted, called or left scheduled.
    run(1.0f);
    EXPECT_TRUE(posts_.empty());
    EXPECT_TRUE(host_->calls().empty());
    EXPECT_EQ(engine::Director::instance().getScheduler().getTimerCount(), 0u);
}

}  // namespace
