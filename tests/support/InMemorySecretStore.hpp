#pragma once
// A store of secrets in memory, standing where the desktop's Secret Service stands, for tests.
// Counts every call and can be told to refuse an operation with a status.
// Threads: any; one mutex guards everything.

#include "QuellmarkCore/platform/SecretStore.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace quellmark::testing {

class InMemorySecretStore final : public SecretStore {
  public:
    enum class Operation { copyMatching, update, add, remove };

    Lookup copyMatching(std::string_view service, std::string_view account) override;
    SecretStatus update(std::string_view service, std::string_view account,
                        const std::vector<std::uint8_t>& data) override;
    SecretStatus add(std::string_view service, std::string_view account,
                     const std::vector<std::uint8_t>& data) override;
    SecretStatus remove(std::string_view service, std::string_view account) override;
    std::optional<std::string> errorMessage(SecretStatus status) override;

    /// Every later call of `operation` answers `status` (nullopt: behave normally again).
    void refuse(Operation operation, std::optional<SecretStatus> status);
    /// The message the store gives for a status (none unless set).
    void setMessage(SecretStatus status, std::string message);
    /// How many times `operation` was called.
    int calls(Operation operation) const;
    /// What the store holds for an item, bypassing the counters.
    std::optional<std::vector<std::uint8_t>> item(std::string_view service,
                                                  std::string_view account) const;
    void setItem(std::string_view service, std::string_view account,
                 std::vector<std::uint8_t> data);

  private:
    using Key = std::pair<std::string, std::string>;
    std::optional<SecretStatus> refusal(Operation operation);

    mutable std::mutex mutex_;
    std::map<Key, std::vector<std::uint8_t>> items_;
    std::map<Operation, SecretStatus> refusals_;
    std::map<SecretStatus, std::string> messages_;
    std::map<Operation, int> calls_;
};

}  // namespace quellmark::testing
