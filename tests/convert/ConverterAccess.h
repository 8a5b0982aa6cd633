// The converter's steps and shared state, reached one by one: tests drive a
// table's statements, rows and indexes themselves, or add to the pending
// statements mid-run, to put each way of failing in place. Programs use
// TConverter's own interface.
#pragma once

#include <string>
#include <vector>

#include "convert/Converter.h"

struct TConverterTestAccess {
    explicit TConverterTestAccess(TConverter& c)
        : Conv(c),
          BDEDatabase(c.BDEDatabase),
          BDETable(c.BDETable),
          ADOConnection1(c.ADOConnection1),
          ADOTable(c.ADOTable),
          ADOCommand(c.ADOCommand),
          FAdoTables(c.FAdoTables),
          FTableIndexes(c.FTableIndexes),
          FPrimaryKey(c.FPrimaryKey),
          FAccessConnectionString(c.FAccessConnectionString) {}

    void ConnectMsAccess() { Conv.ConnectMsAccess(); }
    void ConvertTable(const std::string& name) { Conv.ConvertTable(name); }
    std::string CreateTableSQL(const std::string& name, bool keyAfterRows = false) {
        return Conv.CreateTableSQL(name, keyAfterRows);
    }

    TConverter& Conv;
    TDatabase& BDEDatabase;
    TTable& BDETable;
    TADOConnection& ADOConnection1;
    TADOTable& ADOTable;
    TADOCommand& ADOCommand;
    TStringList& FAdoTables;
    TStringList& FTableIndexes;
    std::vector<std::string>& FPrimaryKey;
    std::string& FAccessConnectionString;
};

// The parts of `c`, as Parts(conv).BDETable.
inline TConverterTestAccess Parts(TConverter& c) { return TConverterTestAccess(c); }
