#pragma once
// Errors that carry a user-facing sentence.
//
// An error keeps three things apart: its identity (a stable kind that logic compares, in the
// derived classes of each area), the sentence shown to the person (`what()`), and an optional
// cause that only goes to the log. Nothing compares `what()`.

#include <stdexcept>
#include <string>
#include <utility>

namespace quellmark {

class QuellmarkError : public std::runtime_error {
public:
    explicit QuellmarkError(std::string sentence, std::string cause = {})
        : std::runtime_error(std::move(sentence)), cause_(std::move(cause)) {}

    /// Technical detail for the log (an errno text, a library message); may be empty.
    const std::string& cause() const noexcept { return cause_; }

private:
    std::string cause_;
};

/// An error whose identity is a value of an area's own enumeration.
template <class Kind>
class KindedError : public QuellmarkError {
public:
    KindedError(Kind kind, std::string sentence, std::string cause = {})
        : QuellmarkError(std::move(sentence), std::move(cause)), kind_(kind) {}

    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

/// Thrown by work that stopped because its stop token was triggered.
class CancelledError : public QuellmarkError {
public:
    CancelledError() : QuellmarkError("The operation was cancelled.") {}
};

}  // namespace quellmark
