#include "jet/TableDef.h"

#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/PageFile.h"

namespace jet {
}  // namespace jet
