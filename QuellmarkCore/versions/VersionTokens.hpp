#pragma once
// The typed tokens that versions are compared by (private to models/; AppVersion.cpp defines
// them, the build rules of AppVersionBuilds.cpp reuse them).
//
// Thread contract: pure functions; any thread.

#include "QuellmarkCore/support/ComparisonResult.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark::versiontokens {

struct Token {
    enum class Kind : std::uint8_t { word, number, letter };
    Kind kind;
    /// word: rank 0 ("a", "alpha"), 1 ("b", "beta"), 2 ("rc"), 3 (any other word);
    /// number: its value (0 when it is not ASCII digits; the largest value when it is too large
    /// for 64 bits); letter: 1 ("a") to 26 ("z").
    std::int64_t value;

    friend bool operator==(const Token&, const Token&) = default;
};

/// Order of two tokens: every word (by rank) < number(0) < letter(1…26) < number(1) < number(2)…
ComparisonResult compare(const Token& a, const Token& b) noexcept;

/// The tokens of one text. Held inline up to a size few versions reach, so that comparing two
/// versions allocates nothing; longer lists move to the heap.
class Tokens {
  public:
    static constexpr std::size_t kInline = 12;

    Tokens() = default;
    Tokens(const Token* first, const Token* last) {
        for (; first != last; ++first) {
            push_back(*first);
        }
    }

    const Token* begin() const noexcept { return data(); }
    const Token* end() const noexcept { return data() + size_; }
    Token* begin() noexcept { return data(); }
    Token* end() noexcept { return data() + size_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const Token& operator[](std::size_t i) const noexcept { return data()[i]; }
    Token& operator[](std::size_t i) noexcept { return data()[i]; }
    const Token& back() const noexcept { return data()[size_ - 1]; }
    Token& back() noexcept { return data()[size_ - 1]; }

    void push_back(const Token& token) {
        if (size_ < kInline && heap_.empty()) {
            inline_[size_++] = token;
            return;
        }
        if (heap_.empty()) {
            heap_.assign(inline_.begin(), inline_.end());
        }
        heap_.push_back(token);
        ++size_;
    }
    void pop_back() noexcept {
        --size_;
        if (!heap_.empty()) {
            heap_.pop_back();
        }
    }
    /// Removes [first, last), keeping the order of the rest.
    void erase(const Token* first, const Token* last) {
        const auto from = static_cast<std::size_t>(first - begin());
        const auto count = static_cast<std::size_t>(last - first);
        if (count == 0) {
            return;
        }
        Token* at = data();
        std::move(at + from + count, at + size_, at + from);
        size_ -= count;
        if (!heap_.empty()) {
            heap_.resize(size_);
        }
    }

    friend bool operator==(const Tokens& a, const Tokens& b) noexcept {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

  private:
    const Token* data() const noexcept { return heap_.empty() ? inline_.data() : heap_.data(); }
    Token* data() noexcept { return heap_.empty() ? inline_.data() : heap_.data(); }

    std::array<Token, kInline> inline_{};
    std::vector<Token> heap_;  // every token once there are more than fit inline
    std::size_t size_ = 0;
};

/// The cleaning every reading starts with (trims, drops a leading "v", build metadata, commit
/// hashes, a release name around the version, and folds a parenthesised build into the version).
/// The input must be valid UTF-8.
std::string normalised(std::string_view validUtf8);

/// The tokens of a text (normalised first). Any input; invalid UTF-8 is read as U+FFFD.
Tokens tokenize(std::string_view text);

/// Pads the shorter list with number(0); the first differing pair decides.
ComparisonResult compare(const Tokens& a, const Tokens& b) noexcept;

inline bool endsWithLetter(const Tokens& tokens) noexcept {
    return !tokens.empty() && tokens.back().kind == Token::Kind::letter;
}

}  // namespace quellmark::versiontokens
