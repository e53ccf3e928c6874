#pragma once
// An audio plug-in bundle found on disk, and the plug-in formats told by a bundle's extension.
// Only what the readers of package receipts need so far; the plug-in library adds the rest.
// Thread contract: plain values and a pure function; any thread.

#include <optional>
#include <string_view>

#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

enum class AudioPluginFormat {
    vst3,
    audioUnit,  // ".component"
    clap,
    vst,
    aax,  // ".aaxplugin"
};

/// The format whose bundle extension is `extension` (compared in lower case, without the dot);
/// nothing for any other extension.
std::optional<AudioPluginFormat> audioPluginFormat(std::string_view fileExtension);

struct AudioPluginBundle {
    Url path;  // file URL of the plug-in bundle

    friend bool operator==(const AudioPluginBundle&, const AudioPluginBundle&) = default;
};

}  // namespace quellmark
