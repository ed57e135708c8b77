#pragma once
// The localised string table, read from one XML resource:
//   <string><item key="more_songs" value="More songs"/>...</string>
// Entries are read from the first "item" child of the first document-level "string" element and from every
// element after it. A later entry with the same key replaces the earlier one.
//
// Bad input never stops the game: a file that is not well-formed or has no "string" element gives an empty
// table (logged), and an entry without "key" or without "value" is skipped (logged) while every good entry
// is kept. Lookups that miss return the key itself, so the player sees the key text.

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "guilib/Classes/gui/CSingleton.h"

class CStrinCfg {
  public:
    using Table = std::map<std::string, std::string>;

    /// The resource path of the table; the next load (after releaseInstance) reads it.
    static std::string m_strFile;

    /// Parses the text of a table into `table` (added to what it holds). False when the text is not
    /// well-formed or has no "string" element; entries without "key" or "value" are skipped.
    static bool parseTable(const char* text, size_t size, Table& table);

    /// The value for `key`, or `key` itself when the table lacks it. Valid until the table is released.
    const char* operator[](const char* key) const;
    /// Fills the table from m_strFile; a missing file leaves it empty.
    void loadString();

    const Table& getTable() const { return m_table; }

  private:
    friend class CSingleton<CStrinCfg>;
    CStrinCfg();

    Table m_table;
};

/// The localised text for `key` from the process-wide table, or `key` itself when there is none.
const char* getLocalString(const char* key);
/// The localised text for `key` with each placeholder "{name}" (its first occurrence) replaced by its value.
std::string getLocalStringWith(const char* key,
                               std::initializer_list<std::pair<std::string_view, std::string>> values);
