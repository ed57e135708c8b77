/*
 * Loads key and text pairs from XML and answers lookups from them. The first getLocalString call
 * creates the shared table through CSingleton, and its constructor reads the file named by
 * m_strFile, so a path changed after that has no effect until the table is loaded again.
 * getLocalStringWith builds on the plain lookup and fills placeholders in its own copy of the
 * text.
 */
#include "guilib/Classes/gui/CStrinCfg.h"

#include <tinyxml2.h>

#include "engine/FileUtils.h"
#include "engine/Log.h"

std::string CStrinCfg::m_strFile = "config/strMap.xml";

CStrinCfg::CStrinCfg() {
    loadString();
}

bool CStrinCfg::parseTable(const char* text, size_t size, Table& table) {
    // The first argument turns entity processing on, so an escaped ampersand in a value reaches
    // the table as a plain one.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(text, size) != tinyxml2::XML_SUCCESS) {
        engine::log("String table is not well-formed: %s", document.ErrorStr());
        return false;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement("string");
    if (root == nullptr) {
        engine::log("String table has no \"string\" element");
        return false;
    }
    for (const tinyxml2::XMLElement* item = root->FirstChildElement("item"); item != nullptr;
         item = item->NextSiblingElement()) {
        const char* key = item->Attribute("key");
        const char* value = item->Attribute("value");
        if (key == nullptr || value == nullptr) {
            engine::log("String table entry on line %d lacks \"%s\"; skipped", item->GetLineNum(),
                        key == nullptr ? "key" : "value");
            continue;
        }
        table[key] = value;
    }
    return true;
}

void CStrinCfg::loadString() {
    engine::FileUtils& files = engine::FileUtils::instance();
    if (!files.isFileExist(m_strFile)) {
        return;
    }
    const std::string text = files.getStringFromFile(m_strFile);
    // Parsing fills a local table that replaces m_table only on success, so a failed reload keeps
    // the entries already loaded.
    Table table;
    if (!parseTable(text.data(), text.size(), table)) {
        engine::log("String table %s not read", m_strFile.c_str());
        return;
    }
    m_table = std::move(table);
}

const char* CStrinCfg::operator[](const char* key) const {
    if (key == nullptr) {
        return key;
    }
    auto found = m_table.find(key);
    // On a miss the caller's own pointer comes back, so the result lasts only as long as that key
    // string.
    return found != m_table.end() ? found->second.c_str() : key;
}

const char* getLocalString(const char* key) {
    return (*CSingleton<CStrinCfg>::getInstance())[key];
}

std::string getLocalStringWith(const char* key,
                               std::initializer_list<std::pair<std::string_view, std::string>> values) {
    // The key must not be null: the lookup hands null straight back, and a std::string cannot be
    // built from it.
    std::string text = getLocalString(key);
    for (const auto& [name, value] : values) {
        const std::string placeholder = "{" + std::string(name) + "}";
        // A name the text lacks is passed over, so a missed key comes back unfilled unless it
        // contains the placeholder itself. "Pass {pass}" with pass set to 2 becomes "Pass 2".
        if (const size_t at = text.find(placeholder); at != std::string::npos) {
            text.replace(at, placeholder.size(), value);
        }
    }
    return text;
}
