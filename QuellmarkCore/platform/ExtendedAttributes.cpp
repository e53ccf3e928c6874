#include "QuellmarkCore/platform/ExtendedAttributes.hpp"

#include <sys/xattr.h>

#include <cerrno>

namespace quellmark::xattr {

std::string linuxName(std::string_view macName) {
    std::string name = "user.";
    name.append(macName);
    return name;
}

std::optional<std::vector<std::string>> names(const std::filesystem::path& item) {
    constexpr std::string_view kUserPrefix = "user.";
    std::string list(1024, '\0');
    // The list may grow between asking its size and reading it; a few rounds settle it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t got = ::llistxattr(item.c_str(), list.data(), list.size());
        if (got >= 0) {
            std::vector<std::string> result;
            const std::string_view all(list.data(), static_cast<std::size_t>(got));
            std::size_t start = 0;
            while (start < all.size()) {
                std::size_t end = all.find('\0', start);
                if (end == std::string_view::npos) {
                    end = all.size();
                }
                const std::string_view name = all.substr(start, end - start);
                if (name.starts_with(kUserPrefix)) {
                    result.emplace_back(name.substr(kUserPrefix.size()));
                }
                start = end + 1;
            }
            return result;
        }
        if (errno != ERANGE) {
            return std::nullopt;
        }
        const ssize_t needed = ::llistxattr(item.c_str(), nullptr, 0);
        if (needed < 0) {
            return std::nullopt;
        }
        list.assign(static_cast<std::size_t>(needed) + 1, '\0');
    }
    return std::nullopt;
}

std::optional<std::size_t> size(const std::filesystem::path& item, std::string_view macName) {
    const std::string name = linuxName(macName);
    const ssize_t length = ::lgetxattr(item.c_str(), name.c_str(), nullptr, 0);
    if (length < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(length);
}

std::optional<std::string> get(const std::filesystem::path& item, std::string_view macName,
                               std::size_t maxBytes) {
    const std::string name = linuxName(macName);
    // The value may change between asking its size and reading it; a second round settles it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ssize_t length = ::lgetxattr(item.c_str(), name.c_str(), nullptr, 0);
        if (length < 0 || static_cast<std::size_t>(length) > maxBytes) {
            return std::nullopt;
        }
        std::string value(static_cast<std::size_t>(length), '\0');
        const ssize_t got = ::lgetxattr(item.c_str(), name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool set(const std::filesystem::path& item, std::string_view macName, std::string_view value) {
    const std::string name = linuxName(macName);
    return ::lsetxattr(item.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

std::optional<std::string> getExact(const std::filesystem::path& item, std::string_view macName) {
    const std::string name = linuxName(macName);
    const ssize_t length = ::lgetxattr(item.c_str(), name.c_str(), nullptr, 0);
    if (length < 0) {
        return std::nullopt;
    }
    std::string value(static_cast<std::size_t>(length), '\0');
    if (length == 0) {
        return value;
    }
    const ssize_t got = ::lgetxattr(item.c_str(), name.c_str(), value.data(), value.size());
    if (got != length) {
        return std::nullopt;
    }
    return value;
}

bool setOpen(int descriptor, std::string_view macName, std::string_view value) {
    const std::string name = linuxName(macName);
    return ::fsetxattr(descriptor, name.c_str(), value.data(), value.size(), 0) == 0;
}

int remove(const std::filesystem::path& item, std::string_view macName) {
    const std::string name = linuxName(macName);
    if (::lremovexattr(item.c_str(), name.c_str()) == 0) {
        return 0;
    }
    return errno;
}

}  // namespace quellmark::xattr
