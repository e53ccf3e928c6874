#pragma once
// The jobs of the system launch domain, as far as the installer asks about them. So far only the
// test every label passes before it names a file or reaches `launchctl`.
//
// Thread contract: pure functions; any thread.

#include <string_view>

namespace quellmark {

class LaunchdSystemDomain {
  public:
    LaunchdSystemDomain() = delete;

    /// 1 to 255 characters, each an ASCII letter or digit, ".", "_" or "-". Anything above
    /// U+007F fails, letter or not, so a label can never smuggle a path or an argument.
    static bool isLabel(std::string_view text);
};

}  // namespace quellmark
