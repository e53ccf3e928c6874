#pragma once
// Extended attributes of files, in place of the platform's attribute calls. A macOS attribute
// name is stored on Linux under the "user." namespace ("user.com.apple.quarantine"), so copies
// made from a Mac and our own writes meet under the same name. Symbolic links are never followed.
//
// Thread contract: free functions; any thread.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark::xattr {

/// "user." followed by the macOS name.
std::string linuxName(std::string_view macName);

/// The attribute's value, at most `maxBytes` long (a larger value reads as absent); absent when
/// the item or attribute is missing or cannot be read.
std::optional<std::string> get(const std::filesystem::path& item, std::string_view macName,
                               std::size_t maxBytes = 1024 * 1024);

/// The macOS names of the item's attributes (those under "user."), in one call, so that a reader
/// asking after several attributes can skip those that are not there; absent when they cannot be
/// listed.
std::optional<std::vector<std::string>> names(const std::filesystem::path& item);

/// The attribute's size in bytes; absent when it is missing or cannot be read.
std::optional<std::size_t> size(const std::filesystem::path& item, std::string_view macName);

/// Sets the attribute on the item itself (not a link's target); false when it cannot be set,
/// with `errno` telling why.
bool set(const std::filesystem::path& item, std::string_view macName, std::string_view value);

/// The attribute read in two calls, its length and then exactly that many bytes; absent when it
/// is missing, cannot be read or changed length between the calls. A length of 0 reads as
/// present and empty.
std::optional<std::string> getExact(const std::filesystem::path& item, std::string_view macName);

/// Sets the attribute through an open file descriptor; false when it cannot be set, with `errno`
/// telling why.
bool setOpen(int descriptor, std::string_view macName, std::string_view value);

/// Removes the attribute from the item itself; 0 when removed, else the error number, with an
/// attribute that is not there reported as ENODATA (the platform's ENOATTR).
int remove(const std::filesystem::path& item, std::string_view macName);

}  // namespace quellmark::xattr
