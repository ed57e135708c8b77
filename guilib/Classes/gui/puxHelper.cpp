#include "guilib/Classes/gui/puxHelper.h"

#include "engine/Language.h"

bool isChinese() {
    const engine::LanguageType language = engine::getCurrentLanguage();
    return language == engine::LanguageType::ChineseSimplified ||
           language == engine::LanguageType::ChineseTraditional;
}
