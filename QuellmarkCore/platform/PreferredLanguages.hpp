#pragma once
// The user's preferred languages, most preferred first, as BCP 47 tags ("de-CH", "en").
//
// On this host they come from the locale environment: LANGUAGE (a colon-separated list) when set,
// else the first of LC_ALL, LC_MESSAGES and LANG that is set. "de_CH.UTF-8@euro" reads as
// "de-CH"; "C" and "POSIX" read as "en". With nothing set the list is ["en"].
//
// Thread contract: reads the environment on each call; any thread (nothing here sets it).

#include <string>
#include <string_view>
#include <vector>

namespace quellmark::preferred_languages {

/// The list for the current process environment.
std::vector<std::string> current();

/// The list for the given values of LANGUAGE, LC_ALL, LC_MESSAGES and LANG (empty = not set).
std::vector<std::string> fromEnvironment(std::string_view language, std::string_view lcAll,
                                         std::string_view lcMessages, std::string_view lang);

}  // namespace quellmark::preferred_languages
