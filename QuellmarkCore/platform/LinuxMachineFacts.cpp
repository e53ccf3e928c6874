// The host's machine facts on Linux: the processor from uname(2), the macOS version from the
// system-version property list under the platform root (present only in fixture trees).
#include "QuellmarkCore/platform/MachineFacts.hpp"

#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/Log.hpp"

#include <plist/plist.h>
#include <sys/utsname.h>

#include <cstring>
#include <memory>
#include <string_view>

namespace quellmark {
namespace {

constexpr std::uintmax_t kMaxSystemVersionFileBytes = 64 * 1024;

std::optional<std::int32_t> readArm64Setting() {
    struct utsname name {};
    if (::uname(&name) != 0) {
        return std::nullopt;
    }
    const std::string_view machine(name.machine);
    if (machine == "aarch64" || machine == "arm64") {
        return 1;
    }
    return std::nullopt;  // the setting exists only on ARM processors
}

std::optional<OperatingSystemVersion> readSystemVersion() {
    const auto path = paths::rooted("/System/Library/CoreServices/SystemVersion.plist");
    const auto bytes = readFileIfSmall(path, kMaxSystemVersionFileBytes);
    if (!bytes) {
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_memory(bytes->data(), static_cast<std::uint32_t>(bytes->size()), &root);
    const std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
    if (!root || plist_get_node_type(root) != PLIST_DICT) {
        Log::engine().info("the system version file cannot be read");
        return std::nullopt;
    }
    plist_t node = plist_dict_get_item(root, "ProductVersion");
    if (!node || plist_get_node_type(node) != PLIST_STRING) {
        return std::nullopt;
    }
    char* text = nullptr;
    plist_get_string_val(node, &text);
    const std::unique_ptr<char, void (*)(void*)> textOwner(text, std::free);
    return text ? parseOperatingSystemVersion(text) : std::nullopt;
}

}  // namespace

std::shared_ptr<const MachineFacts> hostMachineFacts() {
    return std::make_shared<FixedMachineFacts>(readArm64Setting(), readSystemVersion());
}

}  // namespace quellmark
