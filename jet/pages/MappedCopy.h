// Copies into and out of a memory-mapped file that survive the file being
// shortened underneath them. Touching a mapped page that the file no longer
// holds (another program truncated it) raises SIGBUS, whose default action
// ends the process; a copy made here reports it as `false` instead, so the
// caller can turn it into an Exception for the statement or row at hand.
//
// The first call installs a SIGBUS handler for the process. It acts only on
// a fault inside a copy made here (on the same thread); any other SIGBUS is
// handed to the handler that was installed before, or ends the process as
// it would have without this one.
#pragma once

#include <cstddef>

namespace jet {

// memcpy(to, from, size); false when a mapped page of either side lies
// beyond the end of its file (part of the copy may have been made).
bool MappedCopy(void* to, const void* from, size_t size);

}  // namespace jet
