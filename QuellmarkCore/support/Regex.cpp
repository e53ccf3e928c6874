#include "QuellmarkCore/support/Regex.hpp"

#include "QuellmarkCore/support/Log.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <atomic>
#include <climits>

namespace quellmark {

struct Regex::Impl {
    std::string pattern;
    Options options;
    std::unique_ptr<icu::RegexPattern> compiled;
    // Each limit is worth one line in the log per pattern, not one per page searched.
    mutable std::atomic<bool> loggedCap{false};
    mutable std::atomic<bool> loggedStop{false};
};

namespace {

using SteadyClock = std::chrono::steady_clock;

// Called by ICU every few thousand matching steps; returning false stops the search.
UBool U_CALLCONV withinDeadline(const void* context, int32_t) {
    const auto* deadline = static_cast<const SteadyClock::time_point*>(context);
    return SteadyClock::now() < *deadline;
}

// UTF-8 to UTF-16, one U+FFFD per ill-formed subpart; ByteOffsets walks the same way back.
icu::UnicodeString toUtf16(std::string_view text) {
    icu::UnicodeString out;
    const auto length = static_cast<std::int32_t>(text.size());
    // Every UTF-8 sequence (or ill-formed subpart) yields no more UTF-16 units than it has bytes.
    char16_t* buffer = out.getBuffer(length == 0 ? 1 : length);
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t read = 0;
    std::int32_t written = 0;
    while (read < length) {
        UChar32 c = 0;
        U8_NEXT_OR_FFFD(s, read, length, c);
        U16_APPEND_UNSAFE(buffer, written, c);
    }
    out.releaseBuffer(written);
    return out;
}

// Maps UTF-16 indexes from ICU back to byte offsets by walking the UTF-8 text forward from the
// nearest known point: the last position asked, the current match's start, or the beginning.
class ByteOffsets {
  public:
    explicit ByteOffsets(std::string_view text) : text_(text) {}

    std::size_t at(std::int32_t index16) {
        if (index16 < cursor16_) {
            if (index16 >= anchor16_) {
                cursor16_ = anchor16_;
                cursor8_ = anchor8_;
            } else {
                cursor16_ = 0;
                cursor8_ = 0;
            }
        }
        const auto* s = reinterpret_cast<const std::uint8_t*>(text_.data());
        const auto length = static_cast<std::int32_t>(text_.size());
        while (cursor16_ < index16 && cursor8_ < length) {
            UChar32 c = 0;
            U8_NEXT_OR_FFFD(s, cursor8_, length, c);
            cursor16_ += U16_LENGTH(c);
        }
        return static_cast<std::size_t>(cursor8_);
    }

    // Later lookups of this match's groups restart here rather than at the beginning.
    void setAnchorHere() {
        anchor16_ = cursor16_;
        anchor8_ = cursor8_;
    }

  private:
    std::string_view text_;
    std::int32_t cursor16_ = 0;
    std::int32_t cursor8_ = 0;
    std::int32_t anchor16_ = 0;
    std::int32_t anchor8_ = 0;
};

bool stoppedByLimit(UErrorCode status) {
    return status == U_REGEX_STOPPED_BY_CALLER || status == U_REGEX_TIME_OUT ||
           status == U_REGEX_STACK_OVERFLOW;
}

// One search over one text: its own matcher (so a Regex is shared freely between threads) and its
// own deadline.
class Search {
  public:
    Search(const Regex::Impl& impl, std::string_view text)
        : impl_(impl), text_(text), offsets_(text) {
        // ICU indexes are 32-bit, whatever cap a caller asks for.
        const std::size_t cap = std::min<std::size_t>(impl.options.maxInputBytes, INT32_MAX);
        if (text.size() > cap) {
            if (!impl.loggedCap.exchange(true)) {
                Log::engine().debug(
                    "regular expression skipped a text of {} bytes, over its limit of {}",
                    text.size(), cap);
            }
            return;
        }
        deadline_ = SteadyClock::now() + impl.options.timeLimit;
        input_ = toUtf16(text);
        UErrorCode status = U_ZERO_ERROR;
        matcher_.reset(impl.compiled->matcher(input_, status));
        if (U_FAILURE(status)) {
            matcher_.reset();
            return;
        }
        matcher_->setMatchCallback(withinDeadline, &deadline_, status);
        if (U_FAILURE(status)) {
            matcher_.reset();
        }
    }

    bool usable() const { return matcher_ != nullptr; }
    icu::RegexMatcher& matcher() { return *matcher_; }

    // A failed status ends the search as "no match"; a stop at a limit is logged once.
    bool failed(UErrorCode status) {
        if (U_SUCCESS(status)) {
            return false;
        }
        if (stoppedByLimit(status)) {
            if (!impl_.loggedStop.exchange(true)) {
                Log::engine().debug("regular expression stopped at its limit ({}), no match",
                                    u_errorName(status));
            }
        } else {
            Log::engine().debug("regular expression failed: {}", u_errorName(status));
        }
        return true;
    }

    // The current match as byte offsets and original bytes.
    Regex::Match currentMatch() {
        Regex::Match match;
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t groupCount = matcher_->groupCount();
        match.groups.reserve(static_cast<std::size_t>(groupCount) + 1);
        for (std::int32_t group = 0; group <= groupCount; ++group) {
            const std::int32_t start16 = matcher_->start(group, status);
            const std::int32_t end16 = matcher_->end(group, status);
            if (U_FAILURE(status) || start16 < 0) {
                status = U_ZERO_ERROR;
                match.groups.emplace_back(std::nullopt);
                continue;
            }
            const std::size_t start = offsets_.at(start16);
            if (group == 0) {
                offsets_.setAnchorHere();
            }
            const std::size_t end = offsets_.at(end16);
            match.groups.emplace_back(std::string(text_.substr(start, end - start)));
            if (group == 0) {
                match.byteOffset = start;
                match.byteLength = end - start;
            }
        }
        if (match.groups.front()) {
            match.text = *match.groups.front();
        }
        return match;
    }

  private:
    const Regex::Impl& impl_;
    std::string_view text_;
    ByteOffsets offsets_;
    SteadyClock::time_point deadline_{};
    icu::UnicodeString input_;
    std::unique_ptr<icu::RegexMatcher> matcher_;
};

}  // namespace

std::optional<Regex> Regex::compile(std::string_view pattern, Options options) {
    auto impl = std::make_shared<Impl>();
    impl->pattern = std::string(pattern);
    impl->options = options;
    std::uint32_t flags = 0;
    if (options.caseInsensitive) {
        flags |= UREGEX_CASE_INSENSITIVE;
    }
    if (options.anchorsMatchLines) {
        flags |= UREGEX_MULTILINE;
    }
    if (options.dotMatchesLineSeparators) {
        flags |= UREGEX_DOTALL;
    }
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    impl->compiled.reset(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                       pattern.data(), static_cast<std::int32_t>(pattern.size()))),
                                   flags, parseError, status));
    if (U_FAILURE(status) || impl->compiled == nullptr) {
        Log::engine().debug("regular expression did not compile: {} at offset {}",
                            u_errorName(status), parseError.offset);
        return std::nullopt;
    }
    return Regex(std::move(impl));
}

const std::string& Regex::pattern() const noexcept {
    return impl_->pattern;
}

std::optional<Regex::Match> Regex::firstMatch(std::string_view text) const {
    Search search(*impl_, text);
    if (!search.usable()) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const bool found = search.matcher().find(status);
    if (search.failed(status) || !found) {
        return std::nullopt;
    }
    return search.currentMatch();
}

std::vector<Regex::Match> Regex::allMatches(std::string_view text, std::size_t limit) const {
    std::vector<Match> out;
    if (limit == 0) {
        return out;
    }
    Search search(*impl_, text);
    if (!search.usable()) {
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    while (out.size() < limit && search.matcher().find(status)) {
        out.push_back(search.currentMatch());
    }
    if (search.failed(status)) {
        return {};
    }
    return out;
}

bool Regex::matches(std::string_view text) const {
    Search search(*impl_, text);
    if (!search.usable()) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const bool found = search.matcher().find(status);
    return !search.failed(status) && found;
}

bool Regex::matchesWhole(std::string_view text) const {
    Search search(*impl_, text);
    if (!search.usable()) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const bool found = search.matcher().matches(status);
    return !search.failed(status) && found;
}

std::string Regex::replacingAll(std::string_view text, std::string_view templ) const {
    Search search(*impl_, text);
    if (!search.usable()) {
        return std::string(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    // Text without a match comes back byte for byte, ill-formed sequences included.
    const bool found = search.matcher().find(status);
    if (search.failed(status) || !found) {
        return std::string(text);
    }
    const icu::UnicodeString replaced =
        search.matcher().replaceAll(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                        templ.data(), static_cast<std::int32_t>(templ.size()))),
                                    status);
    if (search.failed(status)) {
        return std::string(text);
    }
    std::string out;
    replaced.toUTF8String(out);
    return out;
}

}  // namespace quellmark
