#pragma once
// The security group of the update lists: the digest items whose application has an offered
// security update, split off from the needs-attention and plain items.
//
// Whether one offer is a security update is the security results' question, asked of the report
// of the update's application; the caller passes it as a test (an empty test is false), so the
// lists do not depend on how the security checks are kept.
//
// Thread contract: static pure functions; the test runs on the caller's thread.

#include <functional>
#include <vector>

#include "QuellmarkCore/viewmodels/DigestItem.hpp"

namespace quellmark {

class SecurityPresentation {
  public:
    using SecurityTest = std::function<bool(const AvailableUpdate&)>;

    struct Partition {
        std::vector<DigestItem> security;   // items whose application has an offered security update
        std::vector<DigestItem> attention;  // the rest of the needs-attention items
        std::vector<DigestItem> plain;      // the rest of the plain items
        friend bool operator==(const Partition&, const Partition&) = default;
    };

    SecurityPresentation() = delete;

    /// An application with one offer that passes brings all its items to `security`, attention
    /// items first; the other items keep their groups and their order.
    static Partition partition(const std::vector<DigestItem>& attention,
                               const std::vector<DigestItem>& plain,
                               const SecurityTest& isSecurityUpdate);
};

}  // namespace quellmark
