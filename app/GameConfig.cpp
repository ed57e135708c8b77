/*
 * Computes a design resolution with the same aspect ratio as the view's frame and applies it to
 * the view. The first getInstance call runs the fit from the design device size stored at that
 * moment, and adpativeScreen passes the result on. The design device size therefore has to be set
 * before the first getInstance call.
 */
#include "app/GameConfig.h"

#include "engine/Director.h"
#include "engine/SingletonRegistry.h"
#include "engine/View.h"

GameConfig* GameConfig::instance = nullptr;
namespace {
constexpr engine::Size kDefaultDesignDeviceSize{320, 480};
}

engine::Size GameConfig::_designDeviceSize = kDefaultDesignDeviceSize;

GameConfig* GameConfig::getInstance() {
    if (instance == nullptr) {
        instance = new GameConfig();
        instance->initData();
        // Made again from the view of its time, with the design device size it starts with.
        engine::registerSingleton(&instance, "GameConfig", engine::SingletonScope::Application, [] {
            // The static size is reset along with the instance, so a later getInstance fits
            // against 320 x 480 unless the size is set again first.
            delete instance;
            instance = nullptr;
            _designDeviceSize = kDefaultDesignDeviceSize;
        });
    }
    return instance;
}

engine::Size GameConfig::getDesignDeviceSize() {
    return _designDeviceSize;
}

void GameConfig::setDesignDeviceSize(const engine::Size& size) {
    // Stores the value without refitting: an existing instance keeps its numbers until initData
    // runs again.
    _designDeviceSize = size;
}

void GameConfig::adpativeScreen() {
    const engine::Size design = getInstance()->getDesignResolutionSize();
    engine::Director::instance().getView().setDesignResolutionSize(design.width, design.height,
                                                                   engine::ResolutionPolicy::ShowAll);
}

void GameConfig::initData() {
    const engine::Size frame = engine::Director::instance().getView().getFrameSize();
    const engine::Size device = _designDeviceSize;
    // Also keeps the divisions below away from zero.
    if (frame.width <= 0 || frame.height <= 0 || device.width <= 0 || device.height <= 0) {
        // No view yet: the design device size itself, unscaled.
        setDesignResolutionSize(device);
        setBgScale(1.0f);
        setDesignWScale(1.0f);
        setDesignHScale(1.0f);
        return;
    }
    const float sw = frame.width / device.width;
    // Frame height in design units once the width fits exactly. With a 720 x 1280 design and a
    // 1080 x 2400 frame, sw is 1.5 and hd 1600, so the height scale is 1.25.
    const float hd = frame.height / sw;
    setDesignHScale(hd / device.height);
    setBgScale(getDesignHScale());
    const float sh = frame.height / device.height;
    // The frame is wider in proportion than the design, so the height fits and the width grows.
    // For 1536 x 2048, sw is about 2.13 and sh 1.6: wd is 960, the resolution 960 x 1280 and the
    // background scale about 1.33. The height scale keeps its earlier value, here 0.75.
    if (sw > sh) {
        const float wd = frame.width / sh;
        setDesignWScale(wd / device.width);
        setBgScale(getDesignWScale());
        setDesignResolutionSize({wd, device.height});
    } else {
        // Same or taller proportions: the width stays as designed, and the background scale
        // remains the height scale set above.
        setDesignWScale(1.0f);
        setDesignResolutionSize({device.width, hd});
    }
}

engine::Size GameConfig::getDesignResolutionSize() {
    return DesignResolutionSize;
}
void GameConfig::setDesignResolutionSize(engine::Size value) {
    DesignResolutionSize = value;
}
float GameConfig::getBgScale() {
    return BgScale;
}
void GameConfig::setBgScale(float value) {
    BgScale = value;
}
float GameConfig::getDesignWScale() {
    return DesignWScale;
}
void GameConfig::setDesignWScale(float value) {
    DesignWScale = value;
}
float GameConfig::getDesignHScale() {
    return DesignHScale;
}
void GameConfig::setDesignHScale(float value) {
    DesignHScale = value;
}
