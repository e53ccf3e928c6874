#pragma once
// `CodeSignatureVerifier` answered by `codesign` from the tool table.
//
// Reading is strict: only the exit statuses and texts the tool documents count, anything else is
// `unknown` with `unreadableOutput`.
//   verify: status 0 with nothing printed → valid; status 1 whose first line is
//     "<path>: <complaint>" → notSigned when the complaint is "code object is not signed at all",
//     else invalid; status 3 when a requirement was given → requirementNotMet.
//   describe: status 0 and every line "Key=value", with a non-empty "Identifier=" → described;
//     status 1 with "<path>: code object is not signed at all" → notSigned.
// The path is always passed absolute, so the tool echoes that exact text.
//
// Thread contract: immutable; see `CodeSignatureVerifier`.

#include "QuellmarkCore/platform/CodeSignatureVerifier.hpp"
#include "QuellmarkCore/platform/MacTools.hpp"

#include <string>
#include <vector>

namespace quellmark {

class ToolCodeSignatureVerifier final : public CodeSignatureVerifier {
  public:
    explicit ToolCodeSignatureVerifier(MacTools tools = MacTools::live());

    SignatureVerification verify(const std::filesystem::path& code,
                                 const VerifyOptions& options = {},
                                 std::stop_token stop = {},
                                 ChildProcessWatch* watch = nullptr) const override;
    SignatureDescription describe(const std::filesystem::path& code, std::stop_token stop = {},
                                  ChildProcessWatch* watch = nullptr) const override;

    /// "--verify" ["--deep"] ["--strict"] ["--check-notarization"] ["-R" "=<req>"] <path>.
    static std::vector<std::string> verifyArguments(const std::filesystem::path& code,
                                                    const VerifyOptions& options);
    /// The rules above, for a run made elsewhere with `verifyArguments(code, options)`.
    static SignatureVerification readVerification(const std::filesystem::path& code,
                                                  const VerifyOptions& options,
                                                  const CommandResult& result);
    /// The rules above, for a run of "-dvv <path>" made elsewhere.
    static SignatureDescription readDescription(const std::filesystem::path& code,
                                                const CommandResult& result);

  private:
    MacTools tools_;
};

}  // namespace quellmark
