#include "QuellmarkCore/networking/GitHubAPIAllowance.hpp"

#include "QuellmarkCore/networking/RateLimitFields.hpp"

#include <algorithm>

namespace quellmark {

namespace {

constexpr auto kHour = std::chrono::seconds(3600);
constexpr std::int64_t kDefaultLimit = 60;
constexpr std::size_t kUncountedPerHour = 2;

std::string lowercasedAscii(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

GitHubAPIAllowance::GitHubAPIAllowance(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

void GitHubAPIAllowance::observe(const HTTPResponseHead& response) {
    using namespace rateLimitFields;
    auto field = [&](std::string_view name) -> std::optional<std::string> {
        auto value = response.headers.value(name);
        if (!value)
            return std::nullopt;
        return std::string(trimmedSpacesAndTabs(*value));
    };
    const auto resource = field("X-RateLimit-Resource");
    const auto limitText = field("X-RateLimit-Limit");
    const auto remainingText = field("X-RateLimit-Remaining");
    const auto resetText = field("X-RateLimit-Reset");
    const auto retryText = field("Retry-After");

    const auto limit = limitText ? decimalInteger(*limitText) : std::nullopt;
    const auto remaining = remainingText ? decimalInteger(*remainingText) : std::nullopt;
    std::optional<Date> resetsAt;
    if (auto seconds = resetText ? floatingPoint(*resetText) : std::nullopt)
        resetsAt = dateFromUnixSeconds(*seconds);
    const auto retryAfter = retryText ? floatingPoint(*retryText) : std::nullopt;
    observe(response.status, resource, limit, remaining, resetsAt, retryAfter);
}

void GitHubAPIAllowance::observe(long status, const std::optional<std::string>& resource,
                                 std::optional<std::int64_t> limit,
                                 std::optional<std::int64_t> remaining,
                                 std::optional<Date> resetsAt, std::optional<double> retryAfter) {
    if (resource && !resource->empty() && lowercasedAscii(*resource) != "core")
        return;

    std::lock_guard lock(mutex_);
    const Date now = clock_->now();

    if (remaining && *remaining >= 0 && resetsAt && *resetsAt > now) {
        const std::int64_t newLimit =
            limit ? std::max<std::int64_t>(*limit, 1) : (window_ ? window_->limit : kDefaultLimit);
        const bool windowCurrent = window_ && window_->resetsAt > now;
        if (windowCurrent && window_->resetsAt == *resetsAt) {
            // Answers arriving out of order never raise the count.
            window_->remaining = std::min(window_->remaining, *remaining);
        } else if (windowCurrent && window_->resetsAt > *resetsAt) {
            // Older than what is known: ignored.
        } else {
            window_ = Window{newLimit, *remaining, *resetsAt};
            uncountedLookups_.clear();
        }
    }

    if (status == 403 || status == 429) {
        std::optional<Date> closing;
        auto consider = [&](Date candidate) {
            if (candidate > now && (!closing || candidate > *closing))
                closing = candidate;
        };
        if (retryAfter) {
            consider(now + std::chrono::duration_cast<Date::duration>(
                               rateLimitFields::boundedSeconds(*retryAfter)));
        }
        if (resetsAt)
            consider(*resetsAt);
        const Date closesUntil = closing.value_or(now + kHour);
        closedUntil_ = closedUntil_ ? std::max(*closedUntil_, closesUntil) : closesUntil;
    }
}

bool GitHubAPIAllowance::admitsBackgroundRequest() {
    std::lock_guard lock(mutex_);
    return admits(true);
}

bool GitHubAPIAllowance::refusesBackgroundRequests() {
    std::lock_guard lock(mutex_);
    return !admits(false);
}

std::optional<GitHubAPIAllowance::Window> GitHubAPIAllowance::window() const {
    std::lock_guard lock(mutex_);
    return window_;
}

bool GitHubAPIAllowance::admits(bool counting) {
    const Date now = clock_->now();
    if (closedUntil_ && *closedUntil_ > now)
        return false;
    closedUntil_.reset();

    if (window_ && window_->resetsAt > now) {
        const std::int64_t reserve = window_->limit - window_->limit / 3;
        if (window_->remaining <= reserve)
            return false;
        if (counting)
            window_->remaining -= 1;
        return true;
    }

    window_.reset();
    std::erase_if(uncountedLookups_,
                  [&](Date admitted) { return admitted > now || admitted <= now - kHour; });
    if (uncountedLookups_.size() >= kUncountedPerHour)
        return false;
    if (counting)
        uncountedLookups_.push_back(now);
    return true;
}

}  // namespace quellmark
