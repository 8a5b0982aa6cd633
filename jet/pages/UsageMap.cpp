/*
 * Loads a page bitmap from its row into memory as chunks, answers and changes single bits there,
 * and copies the bitmaps back on request. Read builds the chunks from either row format; Find
 * picks the chunk for a page number, and Covers, Contains and Set all rest on it. Set alters
 * memory only, so its changes reach the file through a later Write. Write replaces whole bitmaps:
 * an object read before another one wrote the same map would put the old bits back.
 */
#include "jet/pages/UsageMap.h"

#include <algorithm>

#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/pages/DataPage.h"
#include "jet/pages/Layout.h"

namespace jet {

using namespace format;

UsageMap UsageMap::Read(PageFile& file, uint32_t pointer, const std::string& what) {
    UsageMap m;
    m.FWhat = file.Path() + ": " + what;
    m.FPointer = pointer;
    if (PointerPage(pointer) == 0)
        throw Exception(m.FWhat + ": usage-map pointer " + Hex(pointer) + " leads nowhere");
    DataPage page(file, PointerPage(pointer), what);
    RowSlot slot = page.Slot(PointerRow(pointer));
    if (!slot.Live() || slot.Overflow)
        throw Exception(m.FWhat + ": the usage-map row " + Hex(pointer) + " is deleted or moved");
    ByteView row = page.Row(PointerRow(pointer));
    uint8_t type = row.U8(0);
    if (type == kMapInline) {
        row.Check(0, kMapInlineBitmapOffset);
        m.FInline = true;
        m.FFirst = row.U32LE(kMapInlineStartOffset);
        // Kept so that Write can patch the row without looking up its slot; this holds only while
        // the row stays where it is in its page.
        m.FRowStart = slot.Start;
        Chunk c;
        c.First = m.FFirst;
        c.Bits.assign(row.data() + kMapInlineBitmapOffset, row.data() + row.size());
        m.FChunks.push_back(std::move(c));
    } else if (type == kMapReference) {
        m.FInline = false;
        // Slots past those covering a 2 GB file cover no possible page.
        const Layout& layout = file.GetLayout();
        const size_t filePages = size_t(kMaxPages) * kPageSize / layout.PageSize;
        // Rounded up, so a partly used last bitmap counts: 524,288 pages at 32,736 bits each need
        // 17 slots, as 16 reach only 523,776.
        const size_t slots = (filePages + layout.MapPageBits - 1) / layout.MapPageBits;
        size_t count = std::min<size_t>((row.size() - kMapReferencePagesOffset) / 4, slots);
        for (size_t i = 0; i < count; ++i) {
            Chunk c;
            c.First = uint32_t(i) * file.GetLayout().MapPageBits;
            c.MapPage = row.U32LE(kMapReferencePagesOffset + 4 * i);
            // A zero slot still yields a chunk, but one without bits: Find never matches it, so
            // Contains is false and Set throws for its pages.
            if (c.MapPage != 0) {
                auto p = file.Read(c.MapPage, what + " bitmap");
                if ((*p)[0] != kPageUsageMap)
                    throw Exception(file.Where(c.MapPage, what) + ": not a usage-map page (type " +
                                    Hex((*p)[0]) + ")");
                c.Bits.assign(p->begin() + kMapPageBitmapOffset, p->end());
            }
            m.FChunks.push_back(std::move(c));
        }
    } else {
        throw Exception(m.FWhat + ": unknown usage-map type " + Hex(type) + " at " + Hex(pointer));
    }
    return m;
}

UsageMap UsageMap::ReadGlobal(PageFile& file) {
    return Read(file, MakePointer(kGlobalMapPage, 0), "global usage map");
}

const UsageMap::Chunk* UsageMap::Find(uint32_t page) const {
    // The lower bound is tested first, so the subtraction cannot wrap.
    for (const Chunk& c : FChunks)
        if (page >= c.First && uint64_t(page - c.First) < uint64_t(c.Bits.size()) * 8) return &c;
    return nullptr;
}

bool UsageMap::Covers(uint32_t page) const { return Find(page) != nullptr; }

bool UsageMap::Contains(uint32_t page) const {
    const Chunk* c = Find(page);
    if (!c) return false;
    uint32_t k = page - c->First;
    // Lowest bit first: with First 512, page 525 gives k = 13, which is bit 5 of byte 1.
    return (c->Bits[k / 8] >> (k % 8)) & 1;
}

std::vector<uint32_t> UsageMap::Pages() const {
    std::vector<uint32_t> out;
    for (const Chunk& c : FChunks)
        for (size_t i = 0; i < c.Bits.size(); ++i) {
            if (!c.Bits[i]) continue;
            for (int b = 0; b < 8; ++b)
                if ((c.Bits[i] >> b) & 1) {
                    // Summed in 64 bits so that a damaged start page cannot wrap to a small,
                    // valid-looking number: 4294967288 + 8 would become 0 in 32 bits and pass the
                    // limit check.
                    uint64_t page = uint64_t(c.First) + i * 8 + uint64_t(b);
                    // No file can hold such a page; stopping here also keeps a
                    // damaged map from listing millions of pages.
                    if (page >= kMaxPages)
                        throw Exception(FWhat + ": the usage map lists page " +
                                        std::to_string(page) +
                                        ", beyond the largest possible file");
                    out.push_back(uint32_t(page));
                }
        }
    return out;
}

void UsageMap::Set(uint32_t page, bool on) {
    Chunk* c = const_cast<Chunk*>(Find(page));
    if (!c) throw Exception(FWhat + ": the usage map cannot record page " + std::to_string(page));
    uint32_t k = page - c->First;
    if (on)
        c->Bits[k / 8] = uint8_t(c->Bits[k / 8] | 1u << (k % 8));
    else
        c->Bits[k / 8] = uint8_t(c->Bits[k / 8] & ~(1u << (k % 8)));
}

void UsageMap::Write(PageFile& file) const {
    if (FInline) {
        // Read hands out a shared, constant page, so the change is made in a copy, which also
        // carries the page's other rows through unchanged.
        Page p = *file.Read(PointerPage(FPointer), "usage map");
        const Chunk& c = FChunks.front();
        std::copy(c.Bits.begin(), c.Bits.end(), p.begin() + FRowStart + kMapInlineBitmapOffset);
        file.Write(PointerPage(FPointer), p);
        return;
    }
    for (const Chunk& c : FChunks) {
        if (c.MapPage == 0) continue;
        Page p = *file.Read(c.MapPage, "usage map");
        std::copy(c.Bits.begin(), c.Bits.end(), p.begin() + kMapPageBitmapOffset);
        file.Write(c.MapPage, p);
    }
}

}  // namespace jet
