#include "QuellmarkCore/plugins/AudioPluginBundle.hpp"

#include <array>
#include <string>
#include <utility>

namespace quellmark {

std::optional<AudioPluginFormat> audioPluginFormat(std::string_view fileExtension) {
    static constexpr std::array<std::pair<std::string_view, AudioPluginFormat>, 5> formats{{
        {"vst3", AudioPluginFormat::vst3},
        {"component", AudioPluginFormat::audioUnit},
        {"clap", AudioPluginFormat::clap},
        {"vst", AudioPluginFormat::vst},
        {"aaxplugin", AudioPluginFormat::aax},
    }};
    std::string lower(fileExtension);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    for (const auto& [extension, format] : formats) {
        if (lower == extension) {
            return format;
        }
    }
    return std::nullopt;
}

}  // namespace quellmark
