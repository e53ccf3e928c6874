#include "QuellmarkCore/platform/MachineFacts.hpp"

#include <sys/utsname.h>

#include <string_view>

namespace quellmark::machine_facts {
std::optional<std::int64_t> hardwareOptionalArm64() {
    utsname name{};
    if (::uname(&name) != 0) {
        return std::nullopt;
    }
    const std::string_view machine(name.machine);
    return (machine == "aarch64" || machine == "arm64") ? 1 : 0;
}

}  // namespace quellmark::machine_facts
