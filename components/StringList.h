// An ordered list of texts (UTF-8): unsorted, keeps duplicates, Add appends.
// IndexOf ignores letter case by the rules of the user's locale (Unicode case
// folding; with a Turkish or Azeri locale the dotted/dotless i fold as there).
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
    int IndexOf(const std::string& s) const;
    // The first entry that is the same object name as `s` to Jet (letter
    // case folded the same under every locale), -1 when none is.
    int IndexOfName(const std::string& s) const;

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
    // The first position of each folded name, made by the first IndexOfName
    // and kept by Add: a search that folded every entry made a run over
    // many tables, which looks each one up in the tables done before, cost
    // more per table the more tables it held.
    mutable std::unordered_map<std::string, int> FByName;
    mutable bool FByNameMade = false;
};

// Case-insensitive comparison of two UTF-8 texts by the user's locale; true when equal.
bool SameTextLocale(const std::string& a, const std::string& b);
