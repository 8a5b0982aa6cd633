// The table the file-fault tests write: a key, a name and a memo, every
// fiftieth memo long enough to go to pages of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/Variant.h"
#include "jet/Schema.h"

namespace jetwrite {

inline jet::TableSpec PeopleTable() {
    jet::TableSpec t;
    t.Name = "People";
    t.Columns = {{"Id", jet::ColumnType::Long},
                 {"Name", jet::ColumnType::Text, 40},
                 {"Notes", jet::ColumnType::Memo}};
    t.PrimaryKey = jet::IndexSpec{"PrimaryKey", {{"Id"}}};
    return t;
}

inline std::vector<Variant> PersonRow(int64_t i) {
    return {Variant::FromInteger(i), Variant::FromText("Person " + std::to_string(i)),
            Variant::FromText(std::string(i % 50 == 0 ? 3000 : 20, char('a' + i % 26)))};
}

}  // namespace jetwrite
