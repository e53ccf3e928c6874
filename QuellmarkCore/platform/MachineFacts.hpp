#pragma once
// Facts about this machine that the platform would answer by name. Only what callers need so
// far: whether the hardware is 64-bit Arm ("hw.optional.arm64"), read from uname(2) here.
//
// Thread contract: stateless; any thread.

#include <cstdint>
#include <optional>

namespace quellmark::machine_facts {

/// "hw.optional.arm64": 1 on 64-bit Arm hardware, 0 on other hardware; nullopt when the machine
/// cannot be read. Follows the hardware, not the architecture this program was built for.
std::optional<std::int64_t> hardwareOptionalArm64();

}  // namespace quellmark::machine_facts
