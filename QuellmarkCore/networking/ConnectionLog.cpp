#include "QuellmarkCore/networking/ConnectionLog.hpp"

namespace quellmark {

ConnectionLog::~ConnectionLog() = default;

namespace {

class NoConnectionLog final : public ConnectionLog {
  public:
    void note(const TransferMetrics&, const ConnectionRoute&,
              const std::optional<std::string>&) noexcept override {}
};

}  // namespace

std::shared_ptr<ConnectionLog> ConnectionLog::none() {
    static const auto log = std::make_shared<NoConnectionLog>();
    return log;
}

}  // namespace quellmark
