#include "QuellmarkCore/models/LauncherUpdateChannel.hpp"

#include <vector>

#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

constexpr std::string_view kOption = "-DupdateDownloadUrl=";

// The non-empty components of the URL's decoded, dot-segment-free path.
std::vector<std::string> pathComponents(const Url& url) {
    std::vector<std::string> components;
    const std::string path = url.path();
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        if (slash > start) {
            components.push_back(path.substr(start, slash - start));
        }
        start = slash + 1;
    }
    return components;
}

}  // namespace

std::optional<Url> LauncherUpdateChannel::followed(const plist::Dictionary& infoPlist) {
    const auto vm = infoPlist.find("JavaVM");
    if (vm == infoPlist.end() || !vm->second.is<plist::Dictionary>()) {
        return std::nullopt;
    }
    const plist::Value* options = vm->second.find("VMOptionArray");
    if (options == nullptr || !options->is<plist::Array>()) {
        return std::nullopt;
    }
    std::vector<const std::string*> texts;
    for (const plist::Value& option : *options->as<plist::Array>()) {
        const auto* text = option.as<std::string>();
        if (text == nullptr) {
            return std::nullopt;  // not an array of strings
        }
        texts.push_back(text);
    }
    for (const std::string* text : texts) {
        if (!text->starts_with(kOption)) {
            continue;
        }
        // Only the first such option counts, even when it is not usable.
        auto url = Url::parse(std::string_view(*text).substr(kOption.size()));
        if (url && url->scheme() == "https" && !url->host().empty()) {
            return url;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::string LauncherUpdateChannel::channelName(std::string_view component) {
    std::string letters;
    for (const std::string& character : unicode::characters(component)) {
        const auto points = unicode::codePoints(character);
        if (points.empty() || !unicode::isLetter(points.front())) {
            break;
        }
        letters += character;
    }
    return letters.empty() ? std::string(component) : letters;
}

std::optional<LauncherUpdateChannel::OtherChannel> LauncherUpdateChannel::otherChannel(
    const Url& download, const Url& followed) {
    if (download.host().empty() || followed.host().empty() ||
        unicode::lowercased(download.host()) != unicode::lowercased(followed.host())) {
        return std::nullopt;
    }
    const auto installedComponents = pathComponents(followed);
    auto downloadComponents = pathComponents(download);
    if (!downloadComponents.empty()) {
        downloadComponents.pop_back();  // the file name
    }
    if (installedComponents.size() < 2 || installedComponents.size() != downloadComponents.size()) {
        return std::nullopt;
    }
    for (std::size_t index = 0; index + 1 < installedComponents.size(); ++index) {
        if (installedComponents[index] != downloadComponents[index]) {
            return std::nullopt;
        }
    }
    const std::string& installedLast = installedComponents.back();
    const std::string& downloadLast = downloadComponents.back();
    if (unicode::lowercased(installedLast) == unicode::lowercased(downloadLast)) {
        return std::nullopt;
    }
    return OtherChannel{channelName(downloadLast), channelName(installedLast)};
}

}  // namespace quellmark
