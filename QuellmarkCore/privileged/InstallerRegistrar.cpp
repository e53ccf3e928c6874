#include "QuellmarkCore/privileged/InstallerRegistrar.hpp"

#include <cstdlib>
#include <system_error>

#include "QuellmarkCore/privileged/WireText.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

namespace {

constexpr std::array<std::string_view, 2> kCommands = {"unregister", "status"};
constexpr std::array<std::string_view, 5> kStatuses = {"enabled", "requiresApproval",
                                                       "notRegistered", "notFound", "unknown"};

}  // namespace

std::string_view InstallerRegistrar::rawValue(Command command) noexcept {
    return kCommands[static_cast<std::size_t>(command)];
}

std::optional<InstallerRegistrar::Command> InstallerRegistrar::command(std::string_view raw) noexcept {
    return wire_text::caseNamed(raw, allCommands, [](Command c) { return rawValue(c); });
}

std::string_view InstallerRegistrar::rawValue(Status status) noexcept {
    return kStatuses[static_cast<std::size_t>(status)];
}

std::optional<InstallerRegistrar::Status> InstallerRegistrar::status(std::string_view raw) noexcept {
    return wire_text::caseNamed(raw, allStatuses, [](Status s) { return rawValue(s); });
}

std::string InstallerRegistrar::Reply::line() const {
    try {
        return json::dump(nlohmann::json(*this)) + "\n";
    } catch (const std::exception&) {
        return "\n";
    }
}

std::optional<InstallerRegistrar::Reply> InstallerRegistrar::Reply::read(std::string_view output) {
    const auto lines = wire_text::split(output, '\n', false);
    if (lines.empty()) {
        return std::nullopt;
    }
    const auto document = json::parse(lines.front());
    if (!document) {
        return std::nullopt;
    }
    try {
        return document->get<Reply>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool InstallerRegistrar::succeeded(Command command, bool refused, Status after) noexcept {
    if (!refused || command == Command::status) {
        return true;
    }
    return after == Status::requiresApproval || after == Status::notRegistered ||
           after == Status::notFound;
}

std::optional<std::filesystem::path> InstallerRegistrar::temporaryFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || std::string_view(runtime).size() < 2 || runtime[0] != '/') {
        return std::nullopt;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(runtime, error)) {
        return std::nullopt;
    }
    return std::filesystem::path(runtime);
}

bool InstallerRegistrar::isAllowedReplyFile(const std::filesystem::path& file,
                                            const std::filesystem::path& temporaryFolder) {
    if (!file.is_absolute()) {
        return false;
    }
    const auto name = file.filename();
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    std::error_code error;
    const auto parent = std::filesystem::canonical(file.parent_path(), error);
    if (error) {
        return false;
    }
    const auto folder = std::filesystem::canonical(temporaryFolder, error);
    return !error && parent.native() == folder.native();
}

void to_json(nlohmann::json& j, const InstallerRegistrar::Reply& reply) {
    j = nlohmann::json{{"command", reply.command},
                       {"ok", reply.ok},
                       {"status", InstallerRegistrar::rawValue(reply.status)}};
    json::setOptional(j, "error", reply.error);
}

void from_json(const nlohmann::json& j, InstallerRegistrar::Reply& reply) {
    reply.command = json::required<std::string>(j, "command");
    reply.ok = json::required<bool>(j, "ok");
    const auto raw = json::required<std::string>(j, "status");
    const auto status = InstallerRegistrar::status(raw);
    if (!status) {
        throw JsonDecodeError("status", "The value \"status\" is not a registration status.", raw);
    }
    reply.status = *status;
    reply.error = json::optionalStrict<std::string>(j, "error");
}

}  // namespace quellmark
