// The message of the Exception a call throws, for tests that compare
// refusals with the text a user sees.
#pragma once

#include <functional>
#include <string>

#include "db/Exception.h"

namespace testenv {

// Runs `f` and returns the Exception's message ("" when nothing was thrown).
inline std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace testenv
