#include "QuellmarkCore/scanning/RunningCopy.hpp"

#include <system_error>
#include <utility>

#include "QuellmarkCore/platform/PropertyList.hpp"

namespace quellmark {

std::optional<RunningCopy> RunningCopy::fromBundle(const std::filesystem::path& bundle) {
    const auto info = plist::readFile(bundle / "Contents/Info.plist");
    if (!info) {
        return std::nullopt;
    }
    const std::string* shortVersion = info->string("CFBundleShortVersionString");
    const std::string* buildVersion = info->string("CFBundleVersion");
    if (shortVersion == nullptr || buildVersion == nullptr) {
        return std::nullopt;
    }
    return RunningCopy{Url::fileUrl(bundle), *shortVersion, *buildVersion};
}

bool RunningCopy::isThisCopy(const InstalledApp& app) const {
    return samePlace(app.path, path);
}

bool RunningCopy::samePlace(const Url& a, const Url& b) {
    return resolvedPath(a) == resolvedPath(b);
}

std::string RunningCopy::resolvedPath(const Url& url) {
    std::filesystem::path standard = url.path();
    if (standard.empty()) {
        return {};
    }
    standard = standard.lexically_normal();
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(standard, error);
    std::string text = (error ? standard : resolved).string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

RunningCopy::Places::Places(Url target, Resolve resolve)
    : target_(std::move(target)), resolve_(std::move(resolve)) {}

bool RunningCopy::Places::contains(const Url& url) {
    std::string key = url.path();
    if (const auto known = known_.find(key); known != known_.end()) {
        return known->second;
    }
    if (!resolvedTarget_) {
        resolvedTarget_ = resolve_(target_);
    }
    if (known_.size() >= limit) {
        known_.clear();
    }
    const bool answer = resolve_(url) == *resolvedTarget_;
    known_.emplace(std::move(key), answer);
    return answer;
}

void RunningCopy::Places::forget() {
    known_.clear();
    resolvedTarget_.reset();
}

}  // namespace quellmark
