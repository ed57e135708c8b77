/*
 * Builds one row of the song list and repaints it when the list reuses it for another song.
 * Creation lays out all parts once, in fractions of the row's size; updateView then swaps the
 * record and refreshes the parts in place. Clicks on play and listen are passed to the owner's
 * callbacks together with the record, while a like is written to the record and saved here. The
 * listen button follows the song id held by the record manager, and a sparkle restarts itself
 * along a random edge for as long as the row lives.
 */
#include "home/SongSelectItem.h"

#include <array>
#include <cstdio>
#include <string>

#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Animate.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/LabelAtlas.h"
#include "engine/NotificationCenter.h"
#include "engine/Random.h"
#include "engine/SpriteFrame.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "game/StarsView.h"
#include "guilib/Classes/gui/CSingleton.h"
#include "guilib/Classes/gui/CStrinCfg.h"
#include "guilib/Classes/gui/MySprite.h"
#include "guilib/Classes/gui/puxHelper.h"
#include "home/LikeButton.h"
#include "songdata/SongRecord.h"
#include "songdata/SongRecordManager.h"

namespace {

const char* const kListenNotification = "listen";
const char* const kListenStill = "song/listen_1.png";

std::string titleOf(SongRecord* record) {
    if (record == nullptr) {
        return "";
    }
    // The buffer bounds the title: a name that would pass 255 bytes with its number is cut off.
    // Index 12 and the name "Moon" give "12. Moon".
    char text[256];
    std::snprintf(text, sizeof(text), "%d. %s", record->getIndex(), record->getDisplayName().c_str());
    return text;
}

std::string numberOf(int value) {
    return std::to_string(value);
}

// Where a sparkle starts and how it runs along each edge, as fractions of the row's size.
struct SparklePath {
    float startX, startY;
    float byX, byY;
    float duration;
};
constexpr std::array<SparklePath, 4> kSparklePaths{{
    {0.01f, 0.145f, 0.0f, 0.71f, 0.5f},   // left, upwards
    {0.05f, 0.965f, 0.9f, 0.0f, 0.8f},    // top, rightwards
    {0.99f, 0.855f, 0.0f, -0.71f, 0.5f},  // right, downwards
    {0.95f, 0.035f, -0.9f, 0.0f, 0.8f},   // bottom, leftwards
}};

}  // namespace

SongSelectItem* SongSelectItem::create(SongRecord* record, CheckCallback check) {
    auto* row = new SongSelectItem();
    return engine::autoreleaseIfInitialised(row, row->initWithRecord(record, std::move(check)));
}

SongSelectItem::~SongSelectItem() {
    // The observer's lambda holds the bare row, so it has to be gone before the row is. Rows that
    // never registered have nothing to remove.
    if (m_observingListen) {
        engine::Director::instance().getNotificationCenter().removeObserver(this, kListenNotification);
    }
}

bool SongSelectItem::initWithRecord(SongRecord* record, CheckCallback check) {
    // Record and check are stored before initView, which reads both of them while it builds the
    // parts.
    m_record = record;
    m_checkCallback = std::move(check);
    if (!engine::Sprite::init() || !initWithSpriteFrameName("song/item_bg_bottom.png")) {
        return false;
    }
    initView();
    return true;
}

// Builds the parts in drawing order, the cover first and the frame pictures over it. The order
// also serves the measuring steps: fitTitle needs the heart, and showBestScore needs the stars and
// the listen button. A null record still gives a complete row, with an empty title, level 0 and no
// stars.
void SongSelectItem::initView() {
    const engine::Size size = getContentSize();
    const float w = size.width;
    const float h = size.height;
    const float margin = 0.033f * w;

    m_icon = pux_CreateSprite(m_record != nullptr ? m_record->getIcon() : std::string());
    // Anchored at its top centre, the cover hangs from the row's upper edge whatever its height.
    m_icon->setAnchorPoint(engine::Vec2(0.5f, 1.0f));
    m_icon->setPosition(0.5f * w, h);
    addChild(m_icon);

    for (const char* name : {"song/item_bg_top.png", "song/item_bg_line.png"}) {
        engine::Sprite* layer = pux_CreateSprite(name);
        layer->setPosition(0.5f * w, 0.5f * h);
        addChild(layer);
    }

    m_title = engine::Label::createWithSystemFont(titleOf(m_record), "Verdana", 33);
    if (m_title != nullptr) {
        m_title->setAnchorPoint(engine::Vec2(0.0f, 0.5f));
        m_title->setPosition(margin, 0.7f * h);
        addChild(m_title);
    }

    m_likeButton = LikeButton::create(m_record != nullptr && m_record->getIsLiked(), "song/like_enable.png",
                                      "song/like_disable.png");
    if (m_likeButton != nullptr) {
        m_likeButton->setIsLikeUpdateCallback(
            [this](LikeButton* button, bool liked) { onLikeUpdated(button, liked); });
        m_likeButton->setPosition(0.9f * w, 0.7f * h);
        addChild(m_likeButton);
    }
    fitTitle();

    engine::Sprite* badge = pux_CreateSprite("song/lv.png");
    badge->setAnchorPoint(engine::Vec2(0.0f, 0.5f));
    badge->setPosition(margin, 0.23f * h);
    addChild(badge);
    m_levelNumber = engine::LabelAtlas::create(numberOf(m_record != nullptr ? m_record->getLevel() : 0),
                                               "img/number/song_item_lv.png", 30, 32, '0');
    if (m_levelNumber != nullptr) {
        const engine::Size badgeSize = badge->getContentSize();
        m_levelNumber->setAnchorPoint(engine::Vec2(0.0f, 0.5f));
        // The number is a child of the badge, so 1.1 badge widths puts it just to the right of the
        // badge, and it moves along with it.
        m_levelNumber->setPosition(1.1f * badgeSize.width, 0.5f * badgeSize.height);
        badge->addChild(m_levelNumber);
    }

    // An empty sprite that only marks the place of the stars, so that initStarsView can throw away
    // its children and refill it without touching the layout. It spans 0.175 to 0.465 of the row's
    // width.
    m_starsHolder = engine::Sprite::create();
    m_starsHolder->setContentSize(engine::Size(0.29f * w, 2.0f * h));
    m_starsHolder->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    m_starsHolder->setPosition(0.32f * w, 0.23f * h);
    addChild(m_starsHolder);

    m_playButton = MySprite::create(
        "img/button/song_play.png", [this](engine::Ref* sender) { onStartClick(sender); }, ClickEffectShrink);
    if (m_playButton != nullptr) {
        // The check given at creation guards the play button only; the listen button gets none.
        m_playButton->setCheckCallback(m_checkCallback);
        engine::Sprite* caption = pux_CreateSprite("home_song_label_play.png");
        const engine::Size button = m_playButton->getContentSize();
        caption->setPosition(0.5f * button.width, 0.5f * button.height);
        m_playButton->addChild(caption);
        m_playButton->setPosition(0.816f * w, 0.23f * h);
        addChild(m_playButton);
    }

    m_listenButton = MySprite::createWithSpriteFrameName(
        kListenStill, [this](engine::Ref* sender) { onListenClick(sender); }, ClickEffectShrink);
    if (m_listenButton != nullptr) {
        m_listenButton->setPosition(0.63f * w, 0.23f * h);
        addChild(m_listenButton);
    }

    initStarsView();
    showBestScore();
    onSparkingAniStarted();
}

void SongSelectItem::fitTitle() {
    if (m_title == nullptr) {
        return;
    }
    // Long names shrink rather than run under the heart.
    const float w = getContentSize().width;
    // The limit is the heart's left edge, or its centre line when there is no heart.
    float right = 0.9f * w;
    if (m_likeButton != nullptr) {
        right -= 0.5f * m_likeButton->getContentSize().width;
    }
    const float room = right - m_title->getPositionX() - kTitleGap;
    const float width = m_title->getContentSize().width;
    // The scale is set outright each time, so a reused row returns to 1 when a short title follows
    // a long one. A title 500 wide with room for 400 is drawn at 0.8; without positive room it
    // keeps full size.
    m_title->setScale(width > room && room > 0.0f ? room / width : 1.0f);
}

void SongSelectItem::initStarsView() {
    if (m_record == nullptr) {
        return;
    }
    // The old view goes first, which keeps the holder at one child at most; showBestScore measures
    // that first child.
    m_starsHolder->removeAllChildren();
    StarsView* stars =
        StarsView::create(m_record->getBestStars(), 0, "song/star_enable.png", "song/star_disable.png",
                          "song/crown_enable.png", "song/crown_disable.png");
    if (stars == nullptr) {
        return;
    }
    const engine::Size holder = m_starsHolder->getContentSize();
    stars->setPosition(0.5f * holder.width, 0.5f * holder.height);
    stars->show(false);
    m_starsHolder->addChild(stars);
}

// Shows the best score between the stars and the listen button. It has to run after initStarsView,
// because the width of the fresh stars sets the left limit. The label is made at the first
// positive score and reused from then on.
void SongSelectItem::showBestScore() {
    const int best = m_record != nullptr ? m_record->getBestScore() : 0;
    if (best <= 0) {
        // A reused row may still carry the score of its previous song, so the label is hidden
        // rather than left as it was.
        if (m_bestScore != nullptr) {
            m_bestScore->setVisible(false);
        }
        return;
    }
    const std::string text = getLocalStringWith("row_best_score", {{"score", std::to_string(best)}});
    if (m_bestScore == nullptr) {
        m_bestScore = engine::Label::createWithSystemFont(text, "Verdana", kBestScoreSize, engine::Size(),
                                                          engine::TextAlignment::Center);
        if (m_bestScore == nullptr) {
            return;
        }
        m_bestScore->setTextColor(engine::Color4B{255, 226, 170, 255});
        addChild(m_bestScore);
    } else {
        m_bestScore->setString(text);
    }
    m_bestScore->setVisible(true);
    // Two short lines centred in the gap between the stars and the listen button, shrunk when a long score
    // would reach either of them.
    const engine::Size size = getContentSize();
    float starsWidth = m_starsHolder->getContentSize().width;
    // The real width of the stars is preferred; the holder's width stands in when no view could be
    // made.
    if (!m_starsHolder->getChildren().empty()) {
        starsWidth = m_starsHolder->getChildren().front()->getContentSize().width;
    }
    const float left = m_starsHolder->getPositionX() + 0.5f * starsWidth;
    float right = 0.63f * size.width;
    if (m_listenButton != nullptr) {
        right = m_listenButton->getPositionX() - 0.5f * m_listenButton->getContentSize().width;
    }
    // In a row 600 wide, stars 150 wide centred at 192 end at 267, and a listen button 60 wide
    // centred at 378 begins at 348. The label is centred at 307.5 and has 81 minus two gaps to
    // fill.
    const float room = right - left - 2 * kTitleGap;
    const float width = m_bestScore->getContentSize().width;
    m_bestScore->setScale(width > room && room > 0.0f ? room / width : 1.0f);
    m_bestScore->setPosition(0.5f * (left + right), 0.23f * size.height);
}

void SongSelectItem::onSparkingAniStarted() {
    const engine::Size size = getContentSize();
    engine::Sprite* sparkle = pux_CreateSprite("side_sparkling.png");
    // Fully transparent at first, so nothing shows at the starting point during the wait.
    sparkle->setOpacity(0);
    addChild(sparkle, kSparkleZOrder);
    m_sparkle = sparkle;

    m_sparkleEdge = engine::randomInt31() % 4;
    // The + 1 makes both ends possible: limits of 2 and 5, say, would give waits of 2, 3, 4 or 5
    // seconds.
    const int wait = kSparkleMinWait + engine::randomInt31() % (kSparkleMaxWait - kSparkleMinWait + 1);
    const SparklePath& path = kSparklePaths[static_cast<size_t>(m_sparkleEdge)];
    sparkle->setPosition(path.startX * size.width, path.startY * size.height);

    // The last step ends this cycle and starts the next one; the row outlives its sparkle's actions, since
    // removing the row removes the sparkle and stops them.
    auto* next = engine::CallFuncN::create([this](engine::Node* target) {
        if (target != m_sparkle) {
            return;  // a repaint replaced this sparkle already
        }
        // The pointer is cleared before the sprite is removed, so it never names a sprite that is
        // gone; the new cycle then sets it again.
        m_sparkle = nullptr;
        target->removeFromParent();
        onSparkingAniStarted();
    });
    sparkle->runAction(engine::Sequence::create(
        engine::DelayTime::create(static_cast<float>(wait)), engine::FadeIn::create(0.1f),
        engine::MoveBy::create(path.duration, engine::Vec2(path.byX * size.width, path.byY * size.height)),
        engine::FadeOut::create(0.3f), next));
}

// Points an existing row at another song and refreshes all that depends on it. With a null record
// the old pictures stay, but the row is inert: the click and like handlers do nothing without a
// record.
void SongSelectItem::updateView(SongRecord* record) {
    m_record = record;
    if (record == nullptr) {
        return;
    }
    const std::string icon = record->getIcon();
    if (engine::Texture2D* texture = engine::TextureCache::instance().addImage(icon)) {
        const engine::Size current = m_icon->getContentSize();
        // The new frame takes the size of the cover shown so far, so the cover's place in the row
        // does not change.
        m_icon->setSpriteFrame(engine::SpriteFrame::createWithTexture(
            texture, engine::Rect(0.0f, 0.0f, current.width, current.height)));
    } else {
        // When the icon cannot be loaded as an image, the name is handed to the frame helper
        // instead.
        m_icon->setSpriteFrame(pux_GetSpriteFrame(icon));
    }

    if (m_title != nullptr) {
        m_title->setString(titleOf(record));
        fitTitle();
    }
    if (m_likeButton != nullptr) {
        m_likeButton->updateIsLike(record->getIsLiked());
    }
    if (m_levelNumber != nullptr) {
        m_levelNumber->setString(numberOf(record->getLevel()));
    }
    initStarsView();
    showBestScore();

    if (m_sparkle != nullptr) {
        engine::Sprite* old = m_sparkle;
        // Clearing the pointer first makes a last step of the old sparkle that still fires fail
        // its comparison, so two cycles cannot run side by side.
        m_sparkle = nullptr;
        old->stopAllActions();
        old->removeFromParent();
    }
    onSparkingAniStarted();
    // The button may still be animating for the song shown before, so it is matched against the
    // new record.
    updateListenButton();
}

void SongSelectItem::addListenNotification() {
    // Asking again is harmless: a row registers once, and the stored result tells the destructor
    // whether there is an observer to remove.
    if (m_observingListen) {
        return;
    }
    m_observingListen = engine::Director::instance().getNotificationCenter().addObserver(
        this, [this](engine::Ref* sender) { onListenNotified(sender); }, kListenNotification);
}

void SongSelectItem::onListenNotified(engine::Ref* /*sender*/) {
    updateListenButton();
}

void SongSelectItem::updateListenButton() {
    if (m_listenButton == nullptr) {
        return;
    }
    // Stopping comes first for both cases: a running animation would paint over the still frame,
    // and a repeated notice would stack a second animation on the first.
    m_listenButton->stopAllActions();
    // The manager's id is the one source for all rows, so each row can decide for itself, and the
    // sender of the notice does not matter.
    const int listening = CSingleton<SongRecordManager>::getInstance()->getListeningSongId();
    if (m_record != nullptr && m_record->getID() == listening) {
        if (engine::Animate* frames = pux_CreateAni("song/listen_", 2, 0.3f, false)) {
            m_listenButton->runAction(engine::RepeatForever::create(frames));
        }
    } else if (engine::SpriteFrame* still =
                   engine::SpriteFrameCache::instance().getSpriteFrameByName(kListenStill)) {
        m_listenButton->setSpriteFrame(still);
    }
}

void SongSelectItem::onStartClick(engine::Ref* /*sender*/) {
    if (m_record != nullptr && m_selectCallback) {
        m_selectCallback(this, m_record);
    }
}

void SongSelectItem::onListenClick(engine::Ref* /*sender*/) {
    if (m_record != nullptr && m_listenCallback) {
        m_listenCallback(this, m_record);
    }
}

void SongSelectItem::onLikeUpdated(LikeButton* /*button*/, bool liked) {
    if (m_record == nullptr) {
        return;
    }
    // The record in memory is changed as well as the saved value, so a later updateView with the
    // same record paints the heart correctly.
    m_record->setIsLiked(liked);
    CSingleton<SongRecordManager>::getInstance()->saveIsLiked(m_record->getID(), liked);
}
