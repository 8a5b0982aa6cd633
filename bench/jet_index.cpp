// Index work alone, without the file: encoding text keys, a bottom-up build
// of a 200,000-entry text index (what CREATE INDEX on the benchmark table
// does after reading the rows), 200,000 primary-key inserts in key order
// (rows appended one by one) and 200,000 inserts of random text keys. Pages
// go to memory, so the times are the index code's own. Each part has a
// baseline run here on the same keys, the least that work could cost with
// the standard library: copying the text for the encoding, sorting the
// entries for the build, a std::set (std::multiset) for the inserts. Prints
// wall and CPU seconds per part and the ratio of ours to its baseline, so that
// runs on different machines compare.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <set>
#include <string>
#include <unordered_map>

#include "jet/index/IndexBuilder.h"
#include "jet/index/IndexTree.h"

namespace {

using namespace jet;

class MemoryStore : public IndexStore {
  public:
    std::shared_ptr<const Page> ReadPage(uint32_t p) override { return FPages.at(p); }
    void WritePage(uint32_t p, const Page& b) override {
        FPages[p] = std::make_shared<const Page>(b);
    }
    uint32_t AllocatePage() override { return FNext++; }
    void FreePage(uint32_t p) override { FPages.erase(p); }
    std::string Where() const override { return "benchmark index"; }
    size_t Pages() const { return FPages.size(); }

  private:
    std::unordered_map<uint32_t, std::shared_ptr<const Page>> FPages;
    uint32_t FNext = 10;
};

struct Timer {
    std::chrono::steady_clock::time_point Wall = std::chrono::steady_clock::now();
    std::clock_t Cpu = std::clock();
    // Prints the part's times; returns its CPU seconds.
    double Report(const char* what, size_t pages) const {
        double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Wall).count();
        double cpu = double(std::clock() - Cpu) / CLOCKS_PER_SEC;
        std::printf("%-44s %7.3f s wall %7.3f s cpu", what, wall, cpu);
        if (pages) std::printf("  %zu pages", pages);
        std::printf("\n");
        return cpu;
    }
};

// CPU time of ours against its baseline's (a tiny baseline counts as 1 ms).
void Ratio(const char* what, double ours, double baseline) {
    std::printf("ratio %-38s %7.1fx\n", what, ours / std::max(baseline, 0.001));
}

struct EntryOrder {
    bool operator()(const IndexEntry& a, const IndexEntry& b) const { return EntryLess(a, b); }
};
struct KeyOrder {
    bool operator()(const IndexEntry& a, const IndexEntry& b) const {
        return CompareKeys(a.Key, b.Key) < 0;
    }
};

}  // namespace

int main() {
    const int kRows = 200000;
    std::mt19937 rng(1);
    std::vector<std::string> texts;
    for (int i = 0; i < kRows; ++i) {
        std::string s = "Customer ";
        for (int k = 0; k < 20; ++k) s += char('a' + rng() % 26);
        texts.push_back(s);
    }
    const std::vector<KeyColumn> text{{ColumnType::Text, true}}, integer{{ColumnType::Long, true}};
    auto pointer = [](int i, IndexEntry& e) {
        e.DataPage = 100 + uint32_t(i / 60);
        e.Row = uint8_t(i % 60);
    };

    std::vector<IndexEntry> textEntries(kRows), intEntries(kRows);
    {
        std::vector<KeyBytes> copies(kRows);
        Timer base;
        for (int i = 0; i < kRows; ++i)
            copies[size_t(i)].assign(texts[size_t(i)].begin(), texts[size_t(i)].end());
        const double copied = base.Report("baseline: copy 200,000 texts into key bytes", 0);
        Timer t;
        for (int i = 0; i < kRows; ++i) {
            textEntries[size_t(i)].Key =
                EncodeIndexKey(text, {Variant::FromText(texts[size_t(i)])});
            pointer(i, textEntries[size_t(i)]);
        }
        Ratio("encode/copy", t.Report("encode 200,000 text keys (29 characters)", 0), copied);
    }
    for (int i = 0; i < kRows; ++i) {
        intEntries[size_t(i)].Key = EncodeIndexKey(integer, {Variant::FromInteger(i)});
        pointer(i, intEntries[size_t(i)]);
    }
    {
        Timer base;
        std::vector<IndexEntry> sorted = textEntries;
        std::sort(sorted.begin(), sorted.end(), EntryLess);
        const double sorting = base.Report("baseline: copy and sort the 200,000 entries", 0);
        MemoryStore store;
        Timer t;
        IndexBuilder b(store, 2, false);
        for (const IndexEntry& e : textEntries) b.Add(e);
        b.Finish(5);
        Ratio("build/sort", t.Report("bottom-up build of 200,000 text entries", store.Pages()),
              sorting);
    }
    // One entry at a time into a tree kept current, as rows are appended;
    // the baseline puts the same entries into the standard ordered set that
    // keeps the same order (by key alone when unique).
    auto insertAll = [](const std::vector<IndexEntry>& entries, bool unique, const char* what,
                        const char* ratio) {
        Timer base;
        double baseline = 0;
        if (unique) {
            std::set<IndexEntry, KeyOrder> set;
            for (const IndexEntry& e : entries) set.insert(e);
            baseline = base.Report("baseline: the same into a std::set", 0);
        } else {
            std::multiset<IndexEntry, EntryOrder> set;
            for (const IndexEntry& e : entries) set.insert(e);
            baseline = base.Report("baseline: the same into a std::multiset", 0);
        }
        MemoryStore store;
        Timer t;
        IndexTree tree(store, 5, 2);
        tree.CreateEmpty();
        for (const IndexEntry& e : entries) tree.Insert(e, unique);
        Ratio(ratio, t.Report(what, store.Pages()), baseline);
    };
    insertAll(intEntries, true, "200,000 unique inserts in key order", "unique inserts/std::set");
    insertAll(textEntries, false, "200,000 inserts of random text keys",
              "text inserts/std::multiset");
    return 0;
}
