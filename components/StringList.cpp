/*
 * Keeps texts in order in FItems, with FByName as a lookup from folded name to first position. The
 * lookup is built by the first IndexOf on a filled list, extended by Add and dropped by
 * SetDelimitedText. Splitting has a strict and a loose form; DelimitedText joins with the bare
 * delimiter and adds no quotes, so an item that holds the delimiter comes apart when split again.
 */
#include "components/StringList.h"

#include "components/ObjectNames.h"
#include "db/Exception.h"

int TStringList::Add(const std::string& s) {
    FItems.push_back(s);
    // An existing key is left alone by emplace, so the first of several equal names keeps its
    // place: after "A", "b", "a" the shared key still gives 0.
    if (FByNameMade) FByName.emplace(FoldObjectName(s), Count() - 1);
    return Count() - 1;
}

const std::string& TStringList::operator[](int i) const {
    if (i < 0 || i >= Count())
        throw Exception("List index out of bounds (" + std::to_string(i) + ")");
    return FItems[static_cast<size_t>(i)];
}

int TStringList::IndexOf(const std::string& s) const {
    for (int i = 0; i < Count(); ++i)
        if (!FByNameMade) {
            FByName.clear();
            for (int i = 0; i < Count(); ++i)
                FByName.emplace(FoldObjectName(FItems[static_cast<size_t>(i)]), i);
            FByNameMade = true;
        }
    const auto it = FByName.find(FoldObjectName(s));
    return it == FByName.end() ? -1 : it->second;
}

void TStringList::SetDelimitedText(const std::string& text) {
    FItems.clear();
    FByName.clear();
    // The old positions no longer hold and the code below fills FItems without Add, so the next
    // IndexOf has to build the lookup anew.
    FByNameMade = false;
    if (StrictDelimiter) {
        if (text.empty()) return;
        size_t start = 0;
        for (;;) {
            size_t cut = text.find(Delimiter, start);
            if (cut == std::string::npos) {
                // What follows the last delimiter is an item even when empty: "a,,b," gives "a",
                // "", "b" and "".
                FItems.push_back(text.substr(start));
                return;
            }
            FItems.push_back(text.substr(start, cut - start));
            start = cut + 1;
        }
    }
    // Loose form: items separated by the delimiter or by spaces/control characters,
    // an item in double quotes may hold either.
    size_t i = 0, n = text.size();
    auto skipBlanks = [&] {
        while (i < n && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    };
    skipBlanks();
    while (i < n) {
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    // Inside quotes a doubled quote stands for one quote character; a single one
                    // ends the item.
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && text[i] != Delimiter && static_cast<unsigned char>(text[i]) > ' ')
                item += text[i++];
        }
        FItems.push_back(item);
        skipBlanks();
        if (i < n && text[i] == Delimiter) {
            ++i;
            skipBlanks();
            // A delimiter at the very end brings one more, empty item: "a," gives "a" and "",
            // while "a " gives only "a".
            if (i >= n) FItems.emplace_back();
        }
    }
}

std::string TStringList::DelimitedText() const {
    std::string out;
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (i) out += Delimiter;
        out += FItems[i];
    }
    return out;
}
