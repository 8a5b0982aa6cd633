#include "jet/Row.h"

namespace jet {
}  // namespace jet
