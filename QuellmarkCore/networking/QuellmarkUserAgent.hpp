#pragma once
// The one "User-Agent" value every HTTP request of the program carries: "Quellmark/<version>".
// Pure; `value()` is computed once and then read from any thread.

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace quellmark::QuellmarkUserAgent {

/// "Quellmark/" and the program's version; computed on first use from the program's own identity.
const std::string& value();

/// The user agent for an information dictionary (a bundle's keys and values, as a JSON object):
/// its "CFBundleShortVersionString" when its "CFBundleIdentifier" is this program's identifier and
/// the version is non-empty text; otherwise "dev". `nullptr` stands for no dictionary.
std::string make(const nlohmann::json* infoDictionary);

}  // namespace quellmark::QuellmarkUserAgent
