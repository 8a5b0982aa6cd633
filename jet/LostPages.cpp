/*
 * Walks the catalog's tables and compares the page numbers in their definitions and usage maps
 * with the file's page count, refusing at the first one out of range.
 */
#include "jet/LostPages.h"

#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/pages/Allocator.h"

namespace jet {

void RefuseLostPages(Database& db) {
    PageFile& file = db.File();
    const uint32_t count = file.PageCount();
    Allocator maps(file);
    auto refuse = [&](const std::string& table, uint32_t page) {
        file.Fail("the file ends at page " + std::to_string(count) + ", but table '" + table +
                  "' has page " + std::to_string(page) +
                  ": the file was cut short (by another program, or a copy that did not "
                  "finish) and is not changed; restore it from a backup or convert into a "
                  "new database");
    };
    for (const CatalogObject& o : db.GetCatalog().Objects()) {
        if ((o.Type & format::kObjectTypeMask) != format::kObjectTypeTable) continue;
        const uint32_t tdef = o.DefinitionPage();
        // Pages run from 0 to count - 1, so in a file of 100 pages a definition on page 100 is
        // refused before it is read.
        if (tdef >= count) refuse(o.Name, tdef);
        // A definition continued on a lost page fails here, naming the file.
        const TableDef def = TableDef::Read(file, tdef, o.Name);
        std::vector<uint32_t> pointers = {def.OwnedMap};
        for (const ColumnDef& c : def.Columns) pointers.push_back(c.LvOwnedMap);
        for (const RealIndexDef& r : def.RealIndexes) pointers.push_back(r.MapPointer);
        for (uint32_t pointer : pointers) {
            // A zero pointer names no map.
            if (pointer == 0) continue;
            // The page holding the map row itself must exist before MapPages reads it.
            if (format::PointerPage(pointer) >= count) refuse(o.Name, format::PointerPage(pointer));
            std::vector<uint32_t> pages = maps.MapPages(pointer);
            // Testing only the last page relies on MapPages listing pages in ascending order.
            if (!pages.empty() && pages.back() >= count) refuse(o.Name, pages.back());
        }
    }
}

}  // namespace jet
