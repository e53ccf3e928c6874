#pragma once
// The installer bundle's registrar: the program that asks the system about the installer
// daemon's registration and can remove it. Its command line, its one-line JSON reply, and the one
// place it may write that reply to besides its standard output: a file directly inside the
// calling user's own temporary folder.
//
// Thread contract: plain values and pure functions; temporaryFolder reads the environment.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

class InstallerRegistrar {
  public:
    InstallerRegistrar() = delete;

    enum class Command { unregister, status };
    static constexpr std::array<Command, 2> allCommands = {Command::unregister, Command::status};
    static std::string_view rawValue(Command command) noexcept;
    static std::optional<Command> command(std::string_view raw) noexcept;

    static constexpr std::string_view replyFileArgument = "--reply-file";

    enum class Status { enabled, requiresApproval, notRegistered, notFound, unknown };
    static constexpr std::array<Status, 5> allStatuses = {
        Status::enabled, Status::requiresApproval, Status::notRegistered, Status::notFound,
        Status::unknown};
    static std::string_view rawValue(Status status) noexcept;
    static std::optional<Status> status(std::string_view raw) noexcept;

    struct Reply {
        /// The raw value of the command that was run.
        std::string command;
        bool ok = false;
        Status status = Status::unknown;
        /// The system's text when it refused the command.
        std::optional<std::string> error;

        /// The process exit status: 0 when ok, else 1.
        int exitCode() const noexcept { return ok ? 0 : 1; }
        /// The reply as JSON with sorted keys and one line feed.
        std::string line() const;
        /// The first non-empty line of a run's output as a reply; nothing on any failure.
        static std::optional<Reply> read(std::string_view output);

        friend bool operator==(const Reply&, const Reply&) = default;
    };

    /// Whether a command counts as done: not refused, or refused where nothing is left active
    /// (any status query; an unregister that leaves no enabled or unknown registration).
    static bool succeeded(Command command, bool refused, Status after) noexcept;

    /// The calling user's own temporary folder ($XDG_RUNTIME_DIR when it is an absolute,
    /// existing folder); nothing otherwise.
    static std::optional<std::filesystem::path> temporaryFolder();
    /// A named file whose parent, links resolved, is exactly the temporary folder.
    static bool isAllowedReplyFile(const std::filesystem::path& file,
                                   const std::filesystem::path& temporaryFolder);
};

/// JSON of a reply: an unknown status throws JsonDecodeError.
void to_json(nlohmann::json& j, const InstallerRegistrar::Reply& reply);
void from_json(const nlohmann::json& j, InstallerRegistrar::Reply& reply);

}  // namespace quellmark
