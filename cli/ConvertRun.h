// One run of tabhaul-convert after its command line is understood: the
// source opened, then either the listing (--list) or the conversion through
// TConverter exactly as the window runs it, followed by the verification
// (--verify) and the report (--report). Returns the exit status.
#pragma once

#include "cli/Options.h"

int RunCommand(const TCommandLine& line);
