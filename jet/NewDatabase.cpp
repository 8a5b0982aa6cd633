// A new, empty Jet 4 database.
#include "db/Exception.h"
#include "jet/Writer.h"

namespace jet {

void Writer::CreateDatabase(const std::string&) { throw Exception("creating databases is not available yet."); }

}  // namespace jet
