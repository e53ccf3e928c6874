#pragma once
// The exchange that updates App Store applications through the privileged installer: the request
// records, the outcome tokens, and the reply, which is folded over chunks with `merging`. Every
// way of making a reply keeps only the nine known tokens and only diagnostics of a kept outcome.
//
// Thread contract: immutable values and pure functions; any thread.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/install/BundleVersionSnapshot.hpp"

namespace quellmark {

/// What the root side observed for one store update; carried unchanged in a store reply.
struct StoreUpdateDiagnostic {
    enum class Output { none, other, downloading, downloaded, updating, updated };
    enum class Bundle { unchanged, changed, unreadable };

    std::optional<std::int64_t> exitStatus;
    Output output = Output::none;
    bool hasStandardError = false;
    Bundle bundle = Bundle::unchanged;
    std::optional<bool> masFoundTheApp;

    friend bool operator==(const StoreUpdateDiagnostic&, const StoreUpdateDiagnostic&) = default;
};

/// JSON: {"exitStatus"?, "output", "hasStandardError", "bundle", "masFoundTheApp"?}; strict.
void to_json(nlohmann::json& j, const StoreUpdateDiagnostic& diagnostic);
void from_json(const nlohmann::json& j, StoreUpdateDiagnostic& diagnostic);

class PrivilegedStoreWire {
  public:
    PrivilegedStoreWire() = delete;

    /// What a current installer lists in its probe reply when it takes store updates.
    static constexpr std::string_view capability = "storeUpdate";
    static constexpr std::int64_t storeIDLowest = 1;
    static constexpr std::int64_t storeIDHighest = 999'999'999'999;
    static constexpr std::int64_t maximumDownloadBytes = 675'000'000;

    struct Update {
        std::int64_t storeID = 0;
        std::string bundleID;
        std::string destinationPath;
        BundleVersionSnapshot installedVersion;
        std::optional<std::int64_t> downloadSizeBytes;
        std::optional<std::string> offeredVersion;

        /// Whether root may act on the update; root answers "refused" when it may not.
        bool isWellFormed() const;

        friend bool operator==(const Update&, const Update&) = default;
    };

    enum class Token {
        updated,
        unchanged,
        notSignedIn,
        otherAccount,
        noAnswer,
        timedOut,
        masUntrusted,
        refused,
        failed,
    };
    static constexpr std::array<Token, 9> allTokens = {
        Token::updated,  Token::unchanged,    Token::notSignedIn, Token::otherAccount,
        Token::noAnswer, Token::timedOut,     Token::masUntrusted, Token::refused,
        Token::failed,
    };
    static std::string_view rawValue(Token token) noexcept;
    static std::optional<Token> token(std::string_view raw) noexcept;

    struct Reply {
        /// Bundle id to token text.
        std::map<std::string, std::string> outcomes;
        std::map<std::string, StoreUpdateDiagnostic> diagnostics;

        Reply() = default;
        /// Keeps only known token texts, and diagnostics of a kept outcome.
        Reply(std::map<std::string, std::string> outcomes,
              std::map<std::string, StoreUpdateDiagnostic> diagnostics);
        static Reply fromTokens(const std::map<std::string, Token>& tokens,
                                std::map<std::string, StoreUpdateDiagnostic> diagnostics);

        std::optional<Token> tokenFor(const std::string& bundleID) const;
        /// A later reply's outcomes win; an earlier diagnostic never outlives a later outcome.
        Reply merging(const Reply& later) const;

        /// Outcomes that are not a map of texts fail the reply; unreadable diagnostics read as
        /// none. Nothing for data that is not such an object.
        static std::optional<Reply> decode(std::string_view data);
        std::string encode() const;

        friend bool operator==(const Reply&, const Reply&) = default;
    };
};

/// JSON of one update: the field names as keys; absent optionals left out; strict.
void to_json(nlohmann::json& j, const PrivilegedStoreWire::Update& update);
void from_json(const nlohmann::json& j, PrivilegedStoreWire::Update& update);

namespace privileged_store_batch {

/// The body of one chunk: the updates as a compact JSON array, in order.
std::string encode(const std::vector<PrivilegedStoreWire::Update>& updates);
/// Nothing when the body is not a JSON array or any update fails to decode.
std::optional<std::vector<PrivilegedStoreWire::Update>> decode(std::string_view body);

}  // namespace privileged_store_batch

}  // namespace quellmark
