#pragma once
// A caught failure as one log line, and whether it is a cancellation.
// Thread contract: pure; any thread.

#include <exception>
#include <string>

#include "QuellmarkCore/support/Error.hpp"

namespace quellmark {

/// The message, with its cause in brackets when there is one.
inline std::string describeError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const QuellmarkError& e) {
        return e.cause().empty() ? std::string(e.what())
                                 : std::string(e.what()) + " (" + e.cause() + ")";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

/// Whether the failure is the stop of cancelled work.
inline bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace quellmark
