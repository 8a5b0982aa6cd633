/*
 * Passes each call on to the engine's function in namespace jet; the prefix matters where both
 * share a name, since without it the wrapper would call itself.
 */
#include "components/ObjectNames.h"

#include "jet/sql/SqlNames.h"
#include "jet/text/Names.h"

bool SameObjectName(const std::string& a, const std::string& b) { return jet::SameName(a, b); }

bool IsReservedWord(const std::string& word) { return jet::IsReservedWord(word); }

std::string FoldObjectName(const std::string& name) { return jet::FoldName(name); }

void CheckObjectName(const std::string& name) { jet::CheckObjectName(name); }
