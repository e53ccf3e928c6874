#include "QuellmarkCore/process/CommandResult.hpp"

#include "QuellmarkCore/process/ProcessText.hpp"

namespace quellmark {

CommandResult::CommandResult(std::int32_t status, std::string stdoutText, std::string stderrText,
                             std::int64_t limit)
    : status(status),
      stdout(process_text::lastCharacters(std::move(stdoutText), limit)),
      stderr(process_text::lastCharacters(std::move(stderrText), limit)) {}

}  // namespace quellmark
