/*
 * Checks how CAndroidIosDelegate and CJavaHelper turn C++ calls into static Java calls, with a
 * RecordingHost in place of the Java side. Calls end in HostBridge, whose backend records class
 * path, method name, JNI signature and arguments for comparison. The bridge, delegate and helper
 * are singletons that outlive a test, so the fixture installs a new host and sets the class path
 * before each test body.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/HostBridge.h"
#include "platform/CAndroidIosDelegate.h"
#include "platform/CJavaHelper.h"

namespace {

constexpr const char* kToolkit = "cn/brimvale/toolkit/FunctionLibrary";

class PlatformBridgeTest : public ::testing::Test {
  protected:
    // setBackend takes over the host, so the raw pointer must be fetched before the move. Don't
    // use it once TearDown has replaced the backend.
    void SetUp() override {
        auto host = std::make_unique<engine::RecordingHost>();
        host_ = host.get();
        engine::HostBridge::instance().setBackend(std::move(host));
        CSingleton<CJavaHelper>::getInstance()->setClassPath(kToolkit);
    }
    void TearDown() override { engine::HostBridge::instance().setBackend(nullptr); }

    engine::RecordingHost* host_ = nullptr;
};

TEST_F(PlatformBridgeTest, EachOperationCallsItsHostMethodWithItsSignature) {
    host_->acceptClass(kToolkit);
    CAndroidIosDelegate* bridge = CSingleton<CAndroidIosDelegate>::getInstance();
    bridge->doAlert("héllo");
    bridge->doRate();
    bridge->doRequestFullAd();
    bridge->setBannerIsAtTop(true);
    bridge->setBannerVisible(false);
    EXPECT_EQ(bridge->getBannerHeight(), 0.0f);

    struct Expected {
        const char* name;
        const char* signature;
        engine::HostValue arg;
    };
    // Rows follow the order of the calls above. An empty arg marks a method without parameters.
    // Note that setBannerIsAtTop reaches the host as setBannerIsTop.
    const Expected expected[] = {
        {"alert", "(Ljava/lang/String;)V", std::string("héllo")},
        {"doRate", "()V", {}},
        {"doRequestFullAd", "()V", {}},
        {"setBannerIsTop", "(Z)V", true},
        {"setBannerVisible", "(Z)V", false},
        {"getBannerHeight", "()F", {}},
    };
    const auto& calls = host_->calls();
    // Stops the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(calls.size(), std::size(expected));
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].classPath, kToolkit);
        EXPECT_EQ(calls[i].name, expected[i].name);
        EXPECT_EQ(calls[i].signature, expected[i].signature);
        if (std::holds_alternative<std::monostate>(expected[i].arg)) {
            EXPECT_TRUE(calls[i].args.empty()) << expected[i].name;
        } else {
            ASSERT_EQ(calls[i].args.size(), 1u) << expected[i].name;
            EXPECT_EQ(calls[i].args[0], expected[i].arg) << expected[i].name;
        }
    }
}

TEST_F(PlatformBridgeTest, TheHostsAnswerComesBack) {
    // Registering the method with its exact signature is enough for it to resolve; acceptClass is
    // not needed.
    host_->registerMethod(kToolkit, "getBannerHeight", "()F",
                          [](std::span<const engine::HostValue>) { return engine::HostValue(90.0f); });
    EXPECT_EQ(CSingleton<CAndroidIosDelegate>::getInstance()->getBannerHeight(), 90.0f);
}

TEST_F(PlatformBridgeTest, UnresolvedMethodsGiveTheDefaultsAndCallNothing) {
    // Registered under a different signature: the look-up must not match it.
    int wrongCalls = 0;
    host_->registerMethod(kToolkit, "getBannerHeight", "()I", [&](std::span<const engine::HostValue>) {
        ++wrongCalls;
        return engine::HostValue(50);
    });
    // The toolkit class was not accepted here, so all four look-ups fail: the float call gives 0.0
    // and the void calls return without reaching the host.
    CJavaHelper* helper = CSingleton<CJavaHelper>::getInstance();
    EXPECT_EQ(helper->callStaticFloatVoidFunction("getBannerHeight"), 0.0f);
    helper->callStaticVoidVoidFunction("doRate");
    helper->callStaticVoidBoolFunction("setBannerVisible", true);
    helper->callStaticVoidStringFunction("alert", nullptr);
    EXPECT_EQ(wrongCalls, 0);
    EXPECT_TRUE(host_->calls().empty());
}

TEST_F(PlatformBridgeTest, CallsUseTheClassPathCurrentAtTheTimeOfTheCall) {
    host_->acceptClass("other/Host");
    host_->acceptClass(kToolkit);
    CJavaHelper* helper = CSingleton<CJavaHelper>::getInstance();
    // The path is state shared through the singleton, so each change affects the calls that follow
    // it.
    helper->setClassPath("other/Host");
    helper->callStaticVoidVoidFunction("doRate");
    helper->setClassPath(kToolkit);
    helper->callStaticVoidStringFunction("alert", nullptr);
    ASSERT_EQ(host_->calls().size(), 2u);
    EXPECT_EQ(host_->calls()[0].classPath, "other/Host");
    EXPECT_EQ(host_->calls()[1].classPath, kToolkit);
    // A null text still arrives as one string argument, an empty one.
    EXPECT_EQ(host_->calls()[1].args[0], engine::HostValue(std::string()));
}

}  // namespace
