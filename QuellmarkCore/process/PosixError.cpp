#include "QuellmarkCore/process/PosixError.hpp"

#include <system_error>

namespace quellmark {

PosixError::PosixError(int code)
    : QuellmarkError(reason(code), "errno " + std::to_string(code)), code_(code) {}

PosixError::PosixError(int code, std::string sentence, std::filesystem::path filePath)
    : QuellmarkError(std::move(sentence), "errno " + std::to_string(code)),
      code_(code),
      filePath_(std::move(filePath)) {}

std::string PosixError::reason(int code) {
    // The generic category's message is strerror's text, without strerror's shared buffer.
    return std::generic_category().message(code);
}

}  // namespace quellmark
