// An ordered list of texts (UTF-8): unsorted, keeps duplicates, Add appends.
// The entries are names of tables, fields and indexes: IndexOf finds one as
// Jet compares names, letter case folded the same under every locale.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

class TStringList {
  public:
    int Add(const std::string& s);
    void Clear() {
        FItems.clear();
        FByName.clear();
    }
    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string& operator[](int i) const;
    const std::string& Strings(int i) const { return (*this)[i]; }
    // The first entry that is the same object name as `s` to Jet (letter
    // case folded the same under every locale), -1 when none is.
    int IndexOf(const std::string& s) const;

    // Splitting and joining by Delimiter. With StrictDelimiter the text is cut at
    // every delimiter and nowhere else, nothing is trimmed, and an empty text gives
    // no entries. Without it, spaces also separate and double quotes group.
    char Delimiter = ',';
    bool StrictDelimiter = false;
    void SetDelimitedText(const std::string& text);
    std::string DelimitedText() const;

    std::vector<std::string>::const_iterator begin() const { return FItems.begin(); }
    std::vector<std::string>::const_iterator end() const { return FItems.end(); }

  private:
    std::vector<std::string> FItems;
    // The first position of each folded name, made by the first IndexOf
    // and kept by Add: a search that folded every entry made a run over
    // many tables, which looks each one up in the tables done before, cost
    // more per table the more tables it held.
    mutable std::unordered_map<std::string, int> FByName;
    mutable bool FByNameMade = false;
};
