#include "Quellmark/support/DemoTrust.hpp"

#include <cstdlib>
#include <system_error>

#include "QuellmarkCore/networking/HTTPSession.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark::demo_trust {

Variables processEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value || !*value) {
            return std::nullopt;
        }
        return std::string(value);
    };
}

std::optional<DemoTree> read(const Variables& variables) {
    const auto authority = variables(kAuthorityVariable);
    if (!authority) {
        return std::nullopt;
    }
    const auto root = variables("QUELLMARK_ROOT");
    const std::filesystem::path authorityPath(*authority);
    std::error_code error;
    if (!root || !std::filesystem::path(*root).is_absolute() || !authorityPath.is_absolute() ||
        !std::filesystem::is_regular_file(authorityPath, error)) {
        // Trusting an extra authority for the real machine would weaken every download check.
        Log::category("app").error(
            "{} is honoured only with QUELLMARK_ROOT set and an absolute file; ignored",
            kAuthorityVariable);
        return std::nullopt;
    }
    return DemoTree{std::filesystem::path(*root), authorityPath};
}

AppEnvironment::Configuration configuration(const DemoTree& tree) {
    HTTPSession::Configuration session;
    session.extraCertificateAuthorities = tree.authority;
    AppEnvironment::Configuration configuration;
    configuration.session = std::make_shared<HTTPSession>(session);
    return configuration;
}

std::string notice(const DemoTree& tree) {
    return "Demo: a sample Mac at " + tree.root.string() +
           ", its updates served from this computer. Nothing outside it is touched.";
}

}  // namespace quellmark::demo_trust
