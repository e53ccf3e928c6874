#pragma once
// Whether a scan result the environment publishes is handed on to the controller's own published
// result: only when it differs from the one on screen, so that an echo of the same result redraws
// nothing.
//
// Thread contract: a static pure function; any thread.

#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"

namespace quellmark {

class ScanEcho {
  public:
    ScanEcho() = delete;

    /// Nothing on screen (null), or a result not equal to it, field by field. The very result
    /// on screen is equal without comparing.
    static bool forward(const ScanResult& published, const ScanResult* onScreen) {
        return onScreen == nullptr || (onScreen != &published && !(published == *onScreen));
    }
};

}  // namespace quellmark
