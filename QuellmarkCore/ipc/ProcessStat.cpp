#include "QuellmarkCore/ipc/ProcessStat.hpp"

#include <charconv>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace quellmark {

namespace {

// A stat file is a few hundred bytes; anything longer is not what we expect.
constexpr std::size_t kMaxStatBytes = 64 * 1024;

template <class Number>
std::optional<Number> statNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<ProcessStat> ProcessStat::read(const std::filesystem::path& procRoot, pid_t pid) {
    std::ifstream in(procRoot / std::to_string(pid) / "stat", std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text(kMaxStatBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return parse(text);
}

std::optional<ProcessStat> ProcessStat::parse(std::string_view text) {
    // The command name (field 2) may hold spaces and parentheses, so the fields are counted from
    // after its last ")".
    const auto close = text.rfind(')');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    std::vector<std::string_view> fields;  // fields[0] is field 3 (state)
    std::size_t at = close + 1;
    while (fields.size() < 20) {
        at = text.find_first_not_of(" \t\n", at);
        if (at == std::string_view::npos) {
            break;
        }
        auto end = text.find_first_of(" \t\n", at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        fields.push_back(text.substr(at, end - at));
        at = end;
    }
    if (fields.size() < 20 || fields[0].size() != 1) {
        return std::nullopt;
    }
    const auto parent = statNumber<pid_t>(fields[1]);
    const auto start = statNumber<std::uint64_t>(fields[19]);
    if (!parent || !start) {
        return std::nullopt;
    }
    return ProcessStat{fields[0][0], *parent, *start};
}

}  // namespace quellmark
