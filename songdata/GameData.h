#pragma once
// The player's persisted switches and counters, and the run-time play metrics that several scenes share.

#include <string>

#include "engine/Ref.h"

class GameData : public engine::Ref {
  public:
    /// The date of the player's last relive as stored under "latest_relive"; all 0 when never stored.
    struct ReliveDate {
        int year = 0;
        int month = 0;    // 1-12
        int day = 0;      // day of the month
        int yearDay = 0;  // 0-365
    };

    /// Deletes the instance when the process ends.
    class CGarbo {
      public:
        ~CGarbo();
    };

    /// The instance; the first call creates it with the defaults and reads the saved keys (initKey).
    static GameData* getInstance();
    /// Destroys the instance (process end, and tests that simulate a restart).
    static void releaseInstance();

    ~GameData() override;

    /// Reads the saved keys; a player who has failed or relived before is marked as having seen the tutorial.
    void initKey();
    /// Asks the platform for a full-screen advertisement when the saved failure count is exactly 2.
    void requestInterstitialAd();
    /// Posts "resume" one second from now (the application has returned to the foreground); a second call
    /// within that second moves the post to one second after it, so "resume" comes once.
    void delayResumeGame();

    const ReliveDate& getLatestRelive() const { return m_latestRelive; }

    virtual bool getIsHomeSceneLoaded() { return m_isHomeSceneLoaded; }
    virtual void setIsHomeSceneLoaded(bool loaded) { m_isHomeSceneLoaded = loaded; }
    /// The current tile speed in points per second.
    virtual float getBlockMoveSpeed() { return m_blockMoveSpeed; }
    virtual void setBlockMoveSpeed(float speed) { m_blockMoveSpeed = speed; }
    virtual float getBlockMoveSpeedInit() { return m_blockMoveSpeedInit; }
    virtual void setBlockMoveSpeedInit(float speed) { m_blockMoveSpeedInit = speed; }
    /// Speed / speed at start: the rate at which the accompaniment plays.
    virtual float getBlockMoveSpeedScaled() { return m_blockMoveSpeedScaled; }
    virtual void setBlockMoveSpeedScaled(float scale) { m_blockMoveSpeedScaled = scale; }
    virtual int getDiamondNum() { return m_diamondNum; }
    /// Stores the count (a negative one as 0) and saves "diamonds".
    virtual void setDiamondNum(int count);
    virtual int getGoldNum() { return m_goldNum; }
    /// Stores the count (a negative one as 0) and saves "golds".
    virtual void setGoldNum(int count);
    virtual std::string getLanguageFont() { return m_languageFont; }
    virtual void setLanguageFont(std::string font) { m_languageFont = std::move(font); }
    virtual int getGameFailTimes() { return m_gameFailTimes; }
    /// Stores the count and saves "fail_times".
    virtual void setGameFailTimes(int times);
    virtual bool getIsVoiceEnable() { return m_isVoiceEnable; }
    /// Stores the switch and saves "voice_enable".
    virtual void setIsVoiceEnable(bool enable);
    virtual float getBannerHeight() { return m_bannerHeight; }
    virtual void setBannerHeight(float height) { m_bannerHeight = height; }
    virtual bool getHasGuided() { return m_hasGuided; }
    /// Stores the mark and saves "has_guided".
    virtual void setHasGuided(bool guided);
    virtual float getBlockUnitWidth() { return m_blockUnitWidth; }
    virtual void setBlockUnitWidth(float width) { m_blockUnitWidth = width; }
    virtual float getBlockUnitHeight() { return m_blockUnitHeight; }
    virtual void setBlockUnitHeight(float height) { m_blockUnitHeight = height; }

  private:
    GameData() = default;

    bool m_isHomeSceneLoaded = false;
    float m_blockMoveSpeed = 0.0f;
    float m_blockMoveSpeedInit = 0.0f;
    float m_blockMoveSpeedScaled = 1.0f;
    int m_diamondNum = 0;
    int m_goldNum = 0;
    std::string m_languageFont;
    int m_gameFailTimes = 0;
    bool m_isVoiceEnable = true;
    float m_bannerHeight = 0.0f;
    bool m_hasGuided = false;
    float m_blockUnitWidth = 0.0f;
    float m_blockUnitHeight = 0.0f;
    ReliveDate m_latestRelive;
};
