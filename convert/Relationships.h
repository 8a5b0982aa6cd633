// Paradox referential integrity carried over as Access relationships: the
// statements that create and drop one, and the name a new one gets.
#pragma once

#include <string>
#include <vector>

#include "components/StringList.h"
#include "db/RelationDef.h"

// "ALTER TABLE [child] ADD CONSTRAINT [name] FOREIGN KEY ([a],[b]) REFERENCES
// [parent] ([x],[y])", with " ON UPDATE CASCADE" when the parent's key changes
// are passed on and " ON DELETE CASCADE" when its deletions are. Names are checked as every
// statement's names are.
std::string AddRelationshipSQL(const TRelationDef& relation);

// "ALTER TABLE [child] DROP CONSTRAINT [name]".
std::string DropRelationshipSQL(const TRelationDef& relation);

// The warning for a relationship dropped with its table's previous version
// and not made again, saying why.
std::string RelationshipLostWarning(const TRelationDef& relation, const std::string& why);

// Whether two relationships join the same fields of the same tables (names
// compared ignoring case).
bool SameRelationship(const TRelationDef& a, const TRelationDef& b);

// The name Access gives a relationship, the parent's name followed by the
// child's, with a number added when `taken` (compared ignoring case) already
// holds it; cut to Jet's 64 characters.
std::string RelationshipName(const std::string& parent, const std::string& child,
                             const TStringList& taken);

// The references among `references` whose child and parent are both in
// `tables` (compared ignoring case), with the table names spelled as `tables`
// spells them and each given a name of its own; names of `taken` and of the
// ones given before are avoided. References whose parent is not in the folder
// (no parent fields) are left out.
std::vector<TRelationDef> RelationshipsAmong(const std::vector<TRelationDef>& references,
                                             const TStringList& tables, TStringList taken);
