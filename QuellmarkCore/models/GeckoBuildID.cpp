#include "QuellmarkCore/models/GeckoBuildID.hpp"

#include <fstream>
#include <system_error>

namespace quellmark {
namespace {

std::string_view trimmedSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> GeckoBuildID::readText(std::string_view text) {
    bool inApp = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmedSpaces(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.starts_with('[') && line.ends_with(']')) {
            inApp = lowered(line.substr(1, line.size() - 2)) == "app";
            continue;
        }
        if (inApp && line.starts_with("BuildID=")) {
            const std::string_view value = trimmedSpaces(line.substr(8));
            if (value.size() != 14) {
                return std::nullopt;
            }
            for (char c : value) {
                if (c < '0' || c > '9') {
                    return std::nullopt;
                }
            }
            return std::string(value);
        }
    }
    return std::nullopt;
}

std::optional<std::string> GeckoBuildID::read(const std::filesystem::path& bundle) {
    const auto file = bundle / "Contents" / "Resources" / "application.ini";
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > kMaxBytes) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
        return std::nullopt;
    }
    return readText(text);
}

}  // namespace quellmark
