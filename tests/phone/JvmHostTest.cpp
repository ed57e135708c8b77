// The game against a real Java VM, started in this process: the host classes under tests/phone/java record
// what they are asked, in the VM's own terms (class path, method name and descriptor as resolved), and the
// host application's side calls the game's native entry points, which the VM finds by their exported names
// (this executable carries the game as the VM's built-in "harmonyquest" library).
//
// The VM runs with -Xcheck:jni; ctest fails a test whose output has a JNI warning (a local reference
// overflow, a call made with an exception pending). The VM handles SIGSEGV itself as part of its normal
// work: under gdb use "handle SIGSEGV nostop noprint pass".

#include <jni.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/GameApplication.h"
#include "desktop/Autoplay.h"
#include "desktop/PlayField.h"
#include "desktop/SongStarter.h"
#include "engine/Director.h"
#include "engine/HostBridge.h"
#include "engine/JniHost.h"
#include "engine/Language.h"
#include "engine/RefPtr.h"
#include "engine/Sanitizers.h"
#include "game/ChordLayer.h"
#include "game/GameScene.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "midi/MIDIDriver.h"
#include "midi/MidiSongsManager.h"
#include "phone/PhoneLibrary.h"
#include "platform/CAndroidIosDelegate.h"
#include "platform/CJavaHelper.h"
#include "platform/CPlatformDelegate.h"
#include "songdata/Audio.h"
#include "support/TestHost.h"
#include "support/game/GameTestSupport.h"

// What the VM runs when the host loads the "harmonyquest" library: the library linked into the process is
// the game itself.
// A built-in library must ask for JNI 1.8 at least; the library's own version is checked on its own.
jint gLibraryVersion = 0;
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad_harmonyquest(JavaVM* vm, void* /*reserved*/) {
    gLibraryVersion = phone::connectHost(vm);
    return JNI_VERSION_1_8;
}

namespace {

constexpr const char* kSynth = "com/quillarbor/harmonyquest/MidiDriveLibrary";
constexpr const char* kToolkit = "cn/brimvale/toolkit/FunctionLibrary";
constexpr const char* kHelper = "com/quillarbor/engine/EngineHelper";

// A VM does not run under the thread sanitizer (its own threads and lock-free code are not instrumented and
// report as races), so that build leaves the suite out.
constexpr bool kVmCanRun = !engine::kThreadSanitizer;

JavaVM* gVm = nullptr;
bool gLoadConnectedBridge = false;

JNIEnv* env() {
    void* e = nullptr;
    gVm->GetEnv(&e, JNI_VERSION_1_6);
    return static_cast<JNIEnv*>(e);
}

std::string utf8(JNIEnv* e, jstring s) {
    const char* chars = e->GetStringUTFChars(s, nullptr);
    std::string out(chars);
    e->ReleaseStringUTFChars(s, chars);
    return out;
}

std::u16string utf16(JNIEnv* e, jstring s) {
    std::u16string out(static_cast<size_t>(e->GetStringLength(s)), u'\0');
    e->GetStringRegion(s, 0, e->GetStringLength(s), reinterpret_cast<jchar*>(out.data()));
    return out;
}

/// Calls a static Java method of the test's own (not through the bridge); fails the test on an exception.
template <typename Call>
auto callJava(const char* cls, const char* name, const char* signature, Call call) {
    JNIEnv* e = env();
    jclass c = e->FindClass(cls);
    EXPECT_NE(c, nullptr) << cls;
    jmethodID m = e->GetStaticMethodID(c, name, signature);
    EXPECT_NE(m, nullptr) << name;
    auto result = call(e, c, m);
    if (e->ExceptionCheck()) {
        e->ExceptionDescribe();
        ADD_FAILURE() << cls << "." << name << " threw";
    }
    e->DeleteLocalRef(c);
    return result;
}

void callJavaVoid(const char* cls, const char* name, const char* signature, std::vector<jvalue> args = {}) {
    callJava(cls, name, signature, [&](JNIEnv* e, jclass c, jmethodID m) {
        e->CallStaticVoidMethodA(c, m, args.data());
        return 0;
    });
}

void callJavaWithString(const char* cls, const char* name, const char* text) {
    jstring s = env()->NewStringUTF(text);
    callJavaVoid(cls, name, "(Ljava/lang/String;)V", {jvalue{.l = s}});
    env()->DeleteLocalRef(s);
}

struct JavaCall {
    std::string classPath, name, descriptor;
    std::vector<std::string> args;  // "I:9", "Z:true", "F:1.5", "S:text"
    std::vector<std::u16string> rawArgs;
    bool operator==(const JavaCall& o) const {
        return classPath == o.classPath && name == o.name && descriptor == o.descriptor && args == o.args;
    }
};

std::ostream& operator<<(std::ostream& out, const JavaCall& c) {
    out << c.classPath << "." << c.name << " " << c.descriptor;
    for (const std::string& a : c.args) {
        out << " " << a;
    }
    return out;
}

/// What the Java side recorded since the last take.
std::vector<JavaCall> takeCalls() {
    return callJava("hqtest/HostCalls", "take", "()[[Ljava/lang/String;",
                    [](JNIEnv* e, jclass c, jmethodID m) {
                        std::vector<JavaCall> out;
                        auto rows = static_cast<jobjectArray>(e->CallStaticObjectMethod(c, m));
                        if (e->ExceptionCheck()) {
                            return out;
                        }
                        for (jsize i = 0; rows != nullptr && i < e->GetArrayLength(rows); ++i) {
                            auto row = static_cast<jobjectArray>(e->GetObjectArrayElement(rows, i));
                            JavaCall call;
                            for (jsize k = 0; k < e->GetArrayLength(row); ++k) {
                                auto field = static_cast<jstring>(e->GetObjectArrayElement(row, k));
                                std::string text = utf8(e, field);
                                if (k == 0) {
                                    call.classPath = text;
                                } else if (k == 1) {
                                    call.name = text;
                                } else if (k == 2) {
                                    call.descriptor = text;
                                } else {
                                    call.args.push_back(text);
                                    call.rawArgs.push_back(utf16(e, field));
                                }
                                e->DeleteLocalRef(field);
                            }
                            out.push_back(call);
                            e->DeleteLocalRef(row);
                        }
                        e->DeleteLocalRef(rows);
                        return out;
                    });
}

/// The bridge's recording backend's calls in the Java side's terms.
std::vector<JavaCall> asJavaCalls(const std::vector<engine::RecordingHost::Call>& calls) {
    std::vector<JavaCall> out;
    for (const auto& call : calls) {
        JavaCall c{call.classPath, call.name, call.signature, {}, {}};
        for (const engine::HostValue& v : call.args) {
            if (const int* i = std::get_if<int>(&v)) {
                c.args.push_back("I:" + std::to_string(*i));
            } else if (const bool* b = std::get_if<bool>(&v)) {
                c.args.push_back(std::string("Z:") + (*b ? "true" : "false"));
            } else if (const std::string* s = std::get_if<std::string>(&v)) {
                c.args.push_back("S:" + *s);
            } else {
                c.args.push_back("?");
            }
        }
        out.push_back(c);
    }
    return out;
}

/// One message of each kind, as the synthesizer class must receive the driver calls of the first test.
const std::vector<JavaCall>& synthMessages() {
    static const std::vector<JavaCall> messages = {
        {kSynth, "sendNoteOn", "(III)V", {"I:9", "I:60", "I:100"}, {}},
        {kSynth, "sendNoteOff", "(III)V", {"I:9", "I:60", "I:0"}, {}},
        {kSynth, "sendPolyphonicKeyPressure", "(III)V", {"I:1", "I:61", "I:30"}, {}},
        {kSynth, "sendControlChange", "(III)V", {"I:2", "I:7", "I:90"}, {}},
        {kSynth, "sendPitchBend", "(III)V", {"I:3", "I:18", "I:64"}, {}},
        {kSynth, "sendProgramChange", "(II)V", {"I:4", "I:40"}, {}},
        {kSynth, "sendChannelPressure", "(II)V", {"I:5", "I:77"}, {}},
    };
    return messages;
}

/// The JNI backend with a record of what the game asked of it: every look-up that failed, and every call
/// made, with its arguments.
class TeeHost : public engine::HostBackend {
  public:
    explicit TeeHost(JavaVM* vm) : jni_(vm) {}
    int findStaticMethod(const std::string& classPath, const std::string& name,
                         const std::string& signature) override {
        const int id = jni_.findStaticMethod(classPath, name, signature);
        if (id < 0) {
            misses.push_back(classPath + "." + name + " " + signature);
        } else {
            found_[id] = {classPath, name, signature, {}};
        }
        return id;
    }
    engine::HostValue callStaticMethod(int methodId, std::span<const engine::HostValue> args) override {
        if (const auto it = found_.find(methodId); it != found_.end()) {
            engine::RecordingHost::Call call = it->second;
            call.args.assign(args.begin(), args.end());
            calls.push_back(call);
        }
        return jni_.callStaticMethod(methodId, args);
    }
    void releaseMethod(int methodId) override {
        found_.erase(methodId);
        jni_.releaseMethod(methodId);
    }
    size_t heldMethods() const { return jni_.heldMethods(); }

    std::vector<engine::RecordingHost::Call> calls;
    std::vector<std::string> misses;

  private:
    engine::JniHost jni_;
    std::map<int, engine::RecordingHost::Call> found_;
};

/// One VM for the whole process (a VM cannot be made twice); the host loads the game as it starts.
class JvmEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!kVmCanRun) {
            return;
        }
        std::string classPath = std::string("-Djava.class.path=") + HQ_JVM_CLASSES;
        std::array<JavaVMOption, 8> options{{
            {const_cast<char*>(classPath.c_str()), nullptr},
            {const_cast<char*>("-Xcheck:jni"), nullptr},
            {const_cast<char*>("-Xrs"), nullptr},  // SIGINT, SIGTERM and SIGQUIT stay the test's
            {const_cast<char*>("-Xint"), nullptr},
            {const_cast<char*>("-Xmx32m"), nullptr},
            {const_cast<char*>("-XX:+UseSerialGC"), nullptr},
            {const_cast<char*>("-XX:-UsePerfData"), nullptr},
            {const_cast<char*>("-XX:ReservedCodeCacheSize=16m"), nullptr},
        }};
        JavaVMInitArgs args{JNI_VERSION_1_8, static_cast<jint>(options.size()), options.data(), JNI_FALSE};
        void* e = nullptr;
        ASSERT_EQ(JNI_CreateJavaVM(&gVm, &e, &args), JNI_OK);
        // Loading the library is what connects the bridge to the VM.
        engine::HostBridge::instance().setBackend(std::make_unique<engine::RecordingHost>());
        callJavaVoid("hqtest/HostApp", "loadGame", "()V");
        gLoadConnectedBridge =
            dynamic_cast<engine::JniHost*>(&engine::HostBridge::instance().backend()) != nullptr;
    }
    void TearDown() override {
        engine::HostBridge::instance().setBackend(nullptr);
        if (gVm != nullptr) {
            gVm->DestroyJavaVM();
            gVm = nullptr;
        }
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new JvmEnvironment);

class JvmHostTest : public hqtest::EngineTest {
  protected:
    void SetUp() override {
        if (!kVmCanRun) {
            GTEST_SKIP() << "no Java VM under the thread sanitizer";
        }
        EngineTest::SetUp();
        ASSERT_NE(gVm, nullptr);
        connectJvm();
        takeCalls();
        callJavaWithString("hqtest/HostCalls", "failIn", "");
    }
    void TearDown() override {
        if (!kVmCanRun) {
            return;
        }
        EXPECT_FALSE(env()->ExceptionCheck()) << "an exception is pending";
        hqtest::releaseGameSingletons();
        EngineTest::TearDown();
    }
    void connectJvm() {
        auto host = std::make_unique<engine::JniHost>(gVm);
        jni_ = host.get();
        engine::HostBridge::instance().setBackend(std::move(host));
    }
    void setLocale(std::u16string_view language, std::u16string_view country) {
        jstring l = env()->NewString(reinterpret_cast<const jchar*>(language.data()),
                                     static_cast<jsize>(language.size()));
        jstring c = env()->NewString(reinterpret_cast<const jchar*>(country.data()),
                                     static_cast<jsize>(country.size()));
        callJavaVoid(kHelper, "setLocale", "(Ljava/lang/String;Ljava/lang/String;)V",
                     {jvalue{.l = l}, jvalue{.l = c}});
        env()->DeleteLocalRef(l);
        env()->DeleteLocalRef(c);
    }
    void setBannerHeight(float height) {
        callJavaVoid(kToolkit, "setBannerHeightForTest", "(F)V", {jvalue{.f = height}});
    }

    engine::JniHost* jni_ = nullptr;
};

TEST_F(JvmHostTest, LoadingTheLibraryConnectsTheBridgeToTheVm) {
    EXPECT_TRUE(gLoadConnectedBridge);
    EXPECT_GE(gLibraryVersion, JNI_VERSION_1_6);
}

// Every synthesizer message with the class path, name, descriptor and argument order a host implements.
TEST_F(JvmHostTest, MidiMessagesReachTheSynthesizerClass) {
    MIDIDriver* driver = CSingleton<MIDIDriver>::getInstance();
    driver->sendNoteOn(9, 60, 100);
    driver->sendNoteOff(9, 60, 0);
    driver->sendPolyphonicKeyPressure(1, 61, 30);
    driver->sendControlChange(2, 7, 90);
    driver->sendPitchBend(3, 0x12, 0x40);
    driver->sendProgramChange(4, 40);
    driver->sendChannelPressure(5, 77);
    EXPECT_EQ(takeCalls(), synthMessages());
    EXPECT_EQ(jni_->heldMethods(), 0u);
}

// A packaged song's accompaniment and its tile notes: the VM receives exactly what the bridge was asked,
// call for call, and every message has the synthesizer's descriptor.
TEST_F(JvmHostTest, ASongsAccompanimentAndTileNotesArriveInOrder) {
    useBuiltPackage();
    Audio::getInstance()->setSoundCanPlay(true);
    auto play = [] {
        MidiSongsManager* manager = CSingleton<MidiSongsManager>::getInstance();
        engine::RefPtr<MIDISong> song(manager->loadSong("songs/01_twinkle.mid"));
        ASSERT_NE(song.get(), nullptr);
        song->release();  // the RefPtr keeps it
        for (int i = 0; i < 4; ++i) {
            MIDINote on, off;
            float gap = 0.0f;
            bool finished = false;
            ASSERT_EQ(manager->nextVoilinNote(on, off, gap, finished), 1);
            manager->playNote(&on);
            manager->PlayUpdate(0.5, false);
            manager->playNote(&off);
        }
        manager->setCurrentSong(nullptr);
    };

    // The same run through the recording backend says what the bridge is asked.
    engine::HostBridge::instance().setBackend(nullptr);
    auto recording = std::make_unique<engine::RecordingHost>();
    engine::RecordingHost* recorder = recording.get();
    recorder->acceptClass(kSynth);
    engine::HostBridge::instance().setBackend(std::move(recording));
    play();
    const std::vector<JavaCall> asked = asJavaCalls(recorder->calls());
    hqtest::releaseGameSingletons();

    connectJvm();
    Audio::getInstance()->setSoundCanPlay(true);
    play();
    const std::vector<JavaCall> received = takeCalls();
    EXPECT_EQ(received, asked);

    std::map<std::string, std::string> descriptors;
    for (const JavaCall& message : synthMessages()) {
        descriptors[message.name] = message.descriptor;
    }
    int noteOns = 0;
    for (const JavaCall& call : received) {
        EXPECT_EQ(call.classPath, kSynth);
        EXPECT_EQ(descriptors.at(call.name), call.descriptor) << call;
        noteOns += call.name == "sendNoteOn";
    }
    EXPECT_GT(noteOns, 4) << "the tile notes and some accompaniment";
    EXPECT_EQ(jni_->heldMethods(), 0u);
}

// A whole session through the VM: launch, loading, a catalogue song played by the bot. Everything the game
// asks for exists on a host written after the class and method tables, and every call arrives as made.
TEST_F(JvmHostTest, AWholeSessionFindsEveryHostMethodAndArrivesCallForCall) {
    useBuiltPackage();
    setBannerHeight(50.0f);
    auto tee = std::make_unique<TeeHost>(gVm);
    TeeHost* host = tee.get();
    engine::HostBridge::instance().setBackend(std::move(tee));

    GameApplication app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    desktop::SongStarter starter(1);
    desktop::Autoplay bot;
    ChordLayer* layer = nullptr;
    for (int frame = 0; frame < 60 * 120 && !(layer && layer->getCurChordPlayedIndex() >= 20); ++frame) {
        starter.advance();
        bot.advance();
        if (!layer) {
            auto* game = dynamic_cast<GameScene*>(engine::Director::instance().getRunningScene());
            if (game && !game->getIsInGuideMode()) {
                layer = desktop::playfield::findChordLayer();
            }
        }
        frames(1);
        if (!starter.started()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the sheets load meanwhile
        }
    }
    ASSERT_TRUE(starter.started());
    ASSERT_NE(layer, nullptr);
    EXPECT_GE(layer->getCurChordPlayedIndex(), 20);
    EXPECT_FALSE(layer->getIsGameOver());

    EXPECT_EQ(host->misses, std::vector<std::string>());
    const std::vector<JavaCall> received = takeCalls();
    EXPECT_EQ(received, asJavaCalls(host->calls));
    // The launch puts the banner at the bottom and hides it before anything else reaches the toolkit.
    std::vector<JavaCall> toolkit;
    for (const JavaCall& call : received) {
        if (call.classPath == kToolkit) {
            toolkit.push_back(call);
        }
    }
    ASSERT_GE(toolkit.size(), 2u);
    EXPECT_EQ(toolkit[0], (JavaCall{kToolkit, "setBannerIsTop", "(Z)V", {"Z:false"}, {}}));
    EXPECT_EQ(toolkit[1], (JavaCall{kToolkit, "setBannerVisible", "(Z)V", {"Z:false"}, {}}));
    const auto noteOns = std::count_if(received.begin(), received.end(),
                                       [](const JavaCall& c) { return c.name == "sendNoteOn"; });
    EXPECT_GT(noteOns, 20);
    EXPECT_EQ(host->heldMethods(), 0u);
    engine::Director::instance().reset();
}

// The toolkit's methods through the platform delegate: names, descriptors, values and results.
TEST_F(JvmHostTest, ToolkitRequestsReachTheToolkitClass) {
    setBannerHeight(50.0f);
    CPlatformDelegate* delegate = CPlatformDelegate::getInstance();
    delegate->setBannerIsAtTop(false);
    delegate->setBannerVisible(true);
    delegate->doAlert("no_song_marked");
    delegate->doRate();
    delegate->doRequestFullAd();
    EXPECT_FLOAT_EQ(delegate->getBannerHeight(), 65.0f);
    const std::vector<JavaCall> expected = {
        {kToolkit, "setBannerIsTop", "(Z)V", {"Z:false"}, {}},
        {kToolkit, "setBannerVisible", "(Z)V", {"Z:true"}, {}},
        {kToolkit, "alert", "(Ljava/lang/String;)V", {"S:no_song_marked"}, {}},
        {kToolkit, "doRate", "()V", {}, {}},
        {kToolkit, "doRequestFullAd", "()V", {}, {}},
        {kToolkit, "getBannerHeight", "()F", {}, {}},
    };
    EXPECT_EQ(takeCalls(), expected);
}

// Text crosses as host strings: every character survives both ways, and bytes that are not UTF-8 arrive
// as replacement characters instead of breaking the VM.
TEST_F(JvmHostTest, TextCrossesTheBoundaryIntact) {
    CAndroidIosDelegate* bridge = CSingleton<CAndroidIosDelegate>::getInstance();
    CSingleton<CJavaHelper>::getInstance()->setClassPath(kToolkit);
    bridge->doAlert(
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE5\xA4\xA7 \xF0\x9F\x8E\xBB");
    bridge->doAlert("bad \xFF\xC3 end");
    const std::vector<JavaCall> calls = takeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].rawArgs.at(0), u"S:Gr\u00FC\u00DFe \u5927 \U0001F3BB");
    EXPECT_EQ(calls[1].rawArgs.at(0), u"S:bad \uFFFD\uFFFD end");

    setLocale(u"\U0001F3BB\u00E9", u"SG");
    engine::HostMethodInfo info;
    engine::HostBridge& hostBridge = engine::HostBridge::instance();
    ASSERT_TRUE(hostBridge.getStaticMethodInfo(info, kHelper, "getCurrentLanguage", "()Ljava/lang/String;"));
    EXPECT_EQ(hostBridge.callStaticStringMethod(info), "\xF0\x9F\x8E\xBB\xC3\xA9");
    hostBridge.deleteLocalRef(info);
}

// The language query asks the engine's host helper, and the country only for "zh".
TEST_F(JvmHostTest, TheLanguageQueryAsksTheEngineHelper) {
    struct Case {
        const char16_t* language;
        const char16_t* country;
        engine::LanguageType expected;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {u"zh", u"SG", engine::LanguageType::ChineseTraditional, {"getCurrentLanguage", "getCurrentCountry"}},
        {u"zh", u"CN", engine::LanguageType::ChineseSimplified, {"getCurrentLanguage", "getCurrentCountry"}},
        {u"zh", u"", engine::LanguageType::English, {"getCurrentLanguage", "getCurrentCountry"}},
        {u"de", u"SG", engine::LanguageType::German, {"getCurrentLanguage"}},
    };
    for (const Case& c : cases) {
        setLocale(c.language, c.country);
        EXPECT_EQ(engine::getCurrentLanguage(), c.expected) << static_cast<int>(c.expected);
        std::vector<std::string> asked;
        for (const JavaCall& call : takeCalls()) {
            EXPECT_EQ(call.classPath, kHelper);
            EXPECT_EQ(call.descriptor, "()Ljava/lang/String;");
            asked.push_back(call.name);
        }
        EXPECT_EQ(asked, c.asked) << static_cast<int>(c.expected);
    }
}

// The host's reports arrive through the exported entry points, called from Java, and reach the delegate on
// the main thread: the banner step re-hides a banner the game wants hidden and posts "BannerShow".
TEST_F(JvmHostTest, TheHostsReportsReachThePlatformDelegate) {
    CPlatformDelegate* delegate = CPlatformDelegate::getInstance();
    delegate->setBannerVisible(false);
    takeCalls();
    callJavaWithString("hqtest/HostApp", "report", "onBannerShow");
    step(0.2);
    const std::vector<std::string> posted = notificationNames();
    EXPECT_EQ(std::count(posted.begin(), posted.end(), "BannerShow"), 1);
    EXPECT_EQ(std::count(posted.begin(), posted.end(), "BannerShow2"), 1);
    const std::vector<JavaCall> rehide = {{kToolkit, "setBannerVisible", "(Z)V", {"Z:false"}, {}}};
    EXPECT_EQ(takeCalls(), rehide);

    callJavaWithString("hqtest/HostApp", "report", "onInterstitialClickClosed");
    step(0.1);
    EXPECT_TRUE(delegate->getIsClickCloseFinish());
    callJavaWithString("hqtest/HostApp", "report", "onInterstitialClosed");
    step(0.1);
    EXPECT_FALSE(delegate->getIsClickCloseFinish());
    callJavaWithString("hqtest/HostApp", "report", "onVedioAdEnd");
    step(1.0);
    EXPECT_TRUE(takeCalls().empty());
}

// The other toolkit classes' entry points are there, accepted, and change nothing anyone observes.
TEST_F(JvmHostTest, TheOtherEntryPointsChangeNothing) {
    CPlatformDelegate* delegate = CPlatformDelegate::getInstance();
    const bool clickClosed = delegate->getIsClickCloseFinish();
    for (const char* name :
         {"onNativeRewardedAdLoaded", "onRewardedAdViewed", "onRewardedAdClicked", "onRewardedAdCanceled",
          "onBannerHeightMeasured", "onShareSuccess", "onShareError", "onInviteSuccess"}) {
        callJavaWithString("hqtest/HostApp", "report", name);
    }
    step(1.0);
    EXPECT_TRUE(notificationNames().empty());
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_EQ(delegate->getIsClickCloseFinish(), clickClosed);
}

// What the VM does not have is skipped: no crash, nothing pending, the call shapes' defaults.
TEST_F(JvmHostTest, MissingClassesAndMethodsAreSkipped) {
    CJavaHelper* helper = CSingleton<CJavaHelper>::getInstance();
    CPlatformDelegate* delegate = CPlatformDelegate::getInstance();
    for (const char* classPath : {"cn/brimvale/toolkit/NoSuchLibrary", kHelper /* present, without them */}) {
        helper->setClassPath(classPath);
        delegate->setBannerVisible(false);
        delegate->doAlert("hello");
        delegate->doRate();
        EXPECT_FLOAT_EQ(delegate->getBannerHeight(), 15.0f) << classPath;
        EXPECT_FALSE(env()->ExceptionCheck()) << classPath;
    }
    helper->setClassPath(kToolkit);

    engine::HostBridge& bridge = engine::HostBridge::instance();
    struct Miss {
        const char* cls;
        const char* name;
        const char* signature;
    };
    for (const Miss& m : {Miss{kSynth, "sendNoteOn", "(II)V"}, Miss{kSynth, "sendnoteon", "(III)V"},
                          Miss{kHelper, "getCurrentLanguage", "()I"}, Miss{"not a class path", "x", "()V"},
                          Miss{kSynth, "sendNoteOn", "not a signature"}}) {
        engine::HostMethodInfo info;
        EXPECT_FALSE(bridge.getStaticMethodInfo(info, m.cls, m.name, m.signature)) << m.name << m.signature;
        EXPECT_FALSE(env()->ExceptionCheck()) << m.name << m.signature;
    }
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_EQ(jni_->heldMethods(), 0u);
}

// A Java exception inside the host is a failed call: cleared, the call's default, the next call fine.
TEST_F(JvmHostTest, AnExceptionInTheHostIsAFailedCall) {
    setLocale(u"fr", u"FR");
    callJavaWithString("hqtest/HostCalls", "failIn", "getCurrentLanguage");
    EXPECT_EQ(engine::getCurrentLanguage(), engine::LanguageType::English);
    EXPECT_FALSE(env()->ExceptionCheck());
    callJavaWithString("hqtest/HostCalls", "failIn", "getBannerHeight");
    setBannerHeight(50.0f);
    EXPECT_FLOAT_EQ(CPlatformDelegate::getInstance()->getBannerHeight(), 15.0f);
    EXPECT_FALSE(env()->ExceptionCheck());

    callJavaWithString("hqtest/HostCalls", "failIn", "");
    EXPECT_EQ(engine::getCurrentLanguage(), engine::LanguageType::French);
    EXPECT_EQ(takeCalls().size(), 3u);  // each call was made once
}

// Many calls in a row on one thread: every local reference is given back (-Xcheck:jni warns past 16).
TEST_F(JvmHostTest, CallsGiveBackTheirLocalReferences) {
    setLocale(u"zh", u"TW");
    for (int i = 0; i < 200; ++i) {
        CSingleton<MIDIDriver>::getInstance()->sendNoteOn(0, 60 + i % 12, 90);
        CPlatformDelegate::getInstance()->doAlert("again");
        EXPECT_EQ(engine::getCurrentLanguage(), engine::LanguageType::ChineseTraditional);
    }
    EXPECT_EQ(takeCalls().size(), 800u);
    EXPECT_EQ(jni_->heldMethods(), 0u);
}

// A thread the VM has not seen gets its own environment, and is let go when it ends.
TEST_F(JvmHostTest, AnotherThreadIsAttachedForItsCallsAndDetachedAtItsEnd) {
    std::thread worker([] { CSingleton<MIDIDriver>::getInstance()->sendNoteOn(1, 64, 80); });
    worker.join();
    const std::vector<JavaCall> expected = {{kSynth, "sendNoteOn", "(III)V", {"I:1", "I:64", "I:80"}, {}}};
    EXPECT_EQ(takeCalls(), expected);
    const std::string name = callJava("hqtest/HostCalls", "lastThread", "()Ljava/lang/String;",
                                      [](JNIEnv* e, jclass c, jmethodID m) {
                                          auto s = static_cast<jstring>(e->CallStaticObjectMethod(c, m));
                                          if (e->ExceptionCheck()) {
                                              return std::string();
                                          }
                                          std::string text = utf8(e, s);
                                          e->DeleteLocalRef(s);
                                          return text;
                                      });
    EXPECT_NE(name, "main");
    const bool alive = callJava("hqtest/HostCalls", "threadAlive", "(Ljava/lang/String;)Z",
                                [&](JNIEnv* e, jclass c, jmethodID m) {
                                    jstring s = e->NewStringUTF(name.c_str());
                                    const bool result = e->CallStaticBooleanMethod(c, m, s) == JNI_TRUE;
                                    e->DeleteLocalRef(s);
                                    return result;
                                });
    EXPECT_FALSE(alive) << name;
}

}  // namespace
