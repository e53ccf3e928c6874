#include "QuellmarkCore/downloads/SuggestedFilename.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

#include <vector>

namespace quellmark {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// nullopt for a broken escape.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

struct Parameter {
    std::string name;  // lower-case
    std::string value;
};

// The parameters after the disposition type; quoted strings may hold ';' and '\' escapes.
std::vector<Parameter> parameters(std::string_view value) {
    std::vector<Parameter> result;
    std::size_t at = value.find(';');
    while (at != std::string_view::npos && at < value.size()) {
        ++at;
        const auto equals = value.find('=', at);
        if (equals == std::string_view::npos) {
            break;
        }
        Parameter parameter;
        parameter.name = unicode::lowercased(trimmed(value.substr(at, equals - at)));
        std::size_t i = equals + 1;
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
        if (i < value.size() && value[i] == '"') {
            for (++i; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size()) ++i;
                parameter.value += value[i];
            }
            at = value.find(';', i);
        } else {
            const auto end = value.find(';', i);
            parameter.value = std::string(trimmed(value.substr(i, end == std::string_view::npos
                                                                     ? std::string_view::npos
                                                                     : end - i)));
            at = end;
        }
        result.push_back(std::move(parameter));
    }
    return result;
}

// "UTF-8''name%20here"; other character sets are not read.
std::optional<std::string> extendedValue(std::string_view value) {
    const auto first = value.find('\'');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const auto second = value.find('\'', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const auto charset = unicode::lowercased(value.substr(0, first));
    if (charset != "utf-8" && charset != "us-ascii") {
        return std::nullopt;
    }
    auto decoded = percentDecoded(value.substr(second + 1));
    // "%00" reads like a broken escape: a file name cannot hold it.
    if (decoded && decoded->find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return decoded;
}

std::string lastComponent(std::string_view name) {
    while (name.size() > 1 && name.back() == '/') {
        name.remove_suffix(1);
    }
    const auto slash = name.rfind('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// A name the file system would cut short at a NUL names another file than the one suggested.
bool namesAFile(const std::string& name) {
    return !name.empty() && name != "/" && name.find('\0') == std::string::npos;
}

}  // namespace

std::optional<std::string> dispositionFilename(std::string_view headerValue) {
    std::optional<std::string> plain;
    std::optional<std::string> extended;
    for (const auto& parameter : parameters(headerValue)) {
        if (parameter.name == "filename*" && !extended) {
            extended = extendedValue(parameter.value);
        } else if (parameter.name == "filename" && !plain) {
            plain = parameter.value;
        }
    }
    const auto& chosen = extended ? extended : plain;
    if (!chosen) {
        return std::nullopt;
    }
    auto name = lastComponent(*chosen);
    if (!namesAFile(name)) {
        return std::nullopt;
    }
    return name;
}

std::optional<std::string> suggestedFilename(const HTTPResponseHead& head) {
    if (const auto disposition = head.headers.value("Content-Disposition")) {
        if (auto name = dispositionFilename(*disposition)) {
            return name;
        }
    }
    auto fromAddress = head.url.lastPathComponent();
    if (!namesAFile(fromAddress)) {
        return std::nullopt;
    }
    return fromAddress;
}

}  // namespace quellmark
