#pragma once
// An operating-system failure carried as its error number.
//
// The executor throws this when a pipe cannot be made, an argument holds a zero byte, or the
// program cannot be started. `code()` is the errno value callers compare; `filePath()` names the
// program when the failure was starting it.

#include "QuellmarkCore/support/Error.hpp"

#include <filesystem>
#include <optional>

namespace quellmark {

class PosixError : public QuellmarkError {
  public:
    /// A bare failure: the sentence is the system's text for `code`.
    explicit PosixError(int code);
    /// A failure with its own sentence and the file it concerns.
    PosixError(int code, std::string sentence, std::filesystem::path filePath);

    int code() const noexcept { return code_; }
    const std::optional<std::filesystem::path>& filePath() const noexcept { return filePath_; }

    /// The system's reason for an error number ("No such file or directory").
    static std::string reason(int code);

  private:
    int code_;
    std::optional<std::filesystem::path> filePath_;
};

}  // namespace quellmark
