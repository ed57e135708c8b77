/*
 * Holds the player's counters and switches in one shared object that mirrors the settings store:
 * initKey loads the saved values on first use, and the setters here write each change straight
 * back. The first load also decides the font and whether the tutorial counts as seen. The object
 * belongs to the instance pointer until releaseInstance gives it up, and a timed step scheduled on
 * it ends with it.
 */
#include "songdata/GameData.h"

#include <cstdlib>

#include "engine/Director.h"
#include "engine/NotificationCenter.h"
#include "engine/Scheduler.h"
#include "engine/Settings.h"
#include "engine/SingletonRegistry.h"
#include "guilib/Classes/gui/puxHelper.h"
#include "platform/CPlatformDelegate.h"
#include "songdata/FieldSplit.h"

namespace {

constexpr const char* kFailTimesKey = "fail_times";
constexpr const char* kGoldsKey = "golds";
constexpr const char* kDiamondsKey = "diamonds";
constexpr const char* kVoiceEnableKey = "voice_enable";
constexpr const char* kHasGuidedKey = "has_guided";
constexpr const char* kLatestReliveKey = "latest_relive";
constexpr const char* kResumeStep = "GameData.delayResumeGame";
constexpr float kResumeDelay = 1.0f;

GameData* s_gameData = nullptr;

}  // namespace

GameData* GameData::getInstance() {
    // Built on the first call and destroyed at process exit, where its destructor releases the
    // instance.
    static CGarbo garbo;
    if (s_gameData == nullptr) {
        s_gameData = new GameData();
        s_gameData->initKey();
        engine::registerSingleton(&s_gameData, "GameData", engine::SingletonScope::Application,
                                  &GameData::releaseInstance);
    }
    return s_gameData;
}

void GameData::releaseInstance() {
    GameData* old = s_gameData;
    // Cleared first, so a second release, such as the one at exit, finds null and does nothing.
    s_gameData = nullptr;
    if (old != nullptr) {
        // Removes a waiting resume step, which names this object as its target, before the
        // reference is given up.
        engine::Director::instance().getScheduler().unscheduleAllForTarget(old);
        old->release();
    }
}

GameData::CGarbo::~CGarbo() {
    GameData::releaseInstance();
}

GameData::~GameData() = default;

void GameData::initKey() {
    engine::Settings& settings = engine::Settings::instance();
    m_gameFailTimes = settings.getInt(kFailTimesKey, 0);
    m_goldNum = settings.getInt(kGoldsKey, 0);
    m_diamondNum = settings.getInt(kDiamondsKey, 0);
    m_languageFont = isChinese() ? "fonts/cn_classic_round.ttf" : "fonts/arial.ttf";
    m_isVoiceEnable = settings.getBool(kVoiceEnableKey, true);

    const std::string relive = settings.getString(kLatestReliveKey, "");
    if (!relive.empty()) {
        const std::vector<std::string> fields = splitFields(relive, ',');
        int* const parts[] = {&m_latestRelive.year, &m_latestRelive.month, &m_latestRelive.day,
                              &m_latestRelive.yearDay};
        // Stops at four fields or at the end of a shorter value, whose remaining parts stay 0.
        // "2024,3,9,68" gives year 2024, month 3, day 9, yearDay 68.
        for (size_t i = 0; i < 4 && i < fields.size(); ++i) {
            *parts[i] = std::atoi(fields[i].c_str());
        }
    }

    m_hasGuided = settings.getBool(kHasGuidedKey, false);
    // A player who has failed or relived before has played before and does not get the tutorial again.
    if (!m_hasGuided && (!relive.empty() || m_gameFailTimes > 0)) {
        // Saved at once, so the next load finds the mark itself.
        setHasGuided(true);
    }
}

void GameData::setDiamondNum(int count) {
    m_diamondNum = count < 0 ? 0 : count;
    engine::Settings::instance().setInt(kDiamondsKey, m_diamondNum);
}

void GameData::setGoldNum(int count) {
    m_goldNum = count < 0 ? 0 : count;
    engine::Settings::instance().setInt(kGoldsKey, m_goldNum);
}

void GameData::setGameFailTimes(int times) {
    m_gameFailTimes = times;
    engine::Settings::instance().setInt(kFailTimesKey, times);
}

void GameData::setIsVoiceEnable(bool enable) {
    m_isVoiceEnable = enable;
    engine::Settings::instance().setBool(kVoiceEnableKey, enable);
}

void GameData::setHasGuided(bool guided) {
    m_hasGuided = guided;
    engine::Settings::instance().setBool(kHasGuidedKey, guided);
}

void GameData::requestInterstitialAd() {
    // Reads the saved count, so it sees a new failure only after setGameFailTimes has stored it.
    if (engine::Settings::instance().getInt(kFailTimesKey, 0) == 2) {
        CPlatformDelegate::getInstance()->doRequestFullAd();
    }
}

void GameData::delayResumeGame() {
    engine::Director::instance().getScheduler().scheduleOnce(
        [](float) { engine::Director::instance().getNotificationCenter().postNotification("resume"); }, this,
        kResumeDelay, kResumeStep);
}
