// A folder of Paradox tables: the names of its tables and opening one by name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "paradox/Table.h"

namespace paradox {

class Folder {
  public:
    // Throws Exception when `path` is not a readable folder.
    explicit Folder(std::string path);

    const std::string& Path() const { return FPath; }

    // Base names of the folder's .DB files (extension in any letter case),
    // sorted ignoring letter case. Query work tables (names beginning with
    // "_QSQ") are system tables and left out unless asked for.
    std::vector<std::string> TableNames(bool systemTables = false) const;

    // Opens a table by its name without extension (or with ".db" in any case).
    // A name that leaves the folder (a path separator, "..") is refused.
    std::unique_ptr<Table> OpenTable(const std::string& name,
                                     const TableOptions& options = {}) const;
    // The .DB file a table name stands for, or "" when there is none.
    std::string TablePath(const std::string& name) const;

  private:
    std::string FPath;
};

bool IsSystemTableName(const std::string& name);

}  // namespace paradox
