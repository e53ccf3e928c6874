#pragma once
// A change of signing team seen for one application: the team it was signed by (`from`) and the
// team it moved to (`to`). The preferences keep one per application; the replacement policy reads
// them.
// Thread contract: a plain value; any thread.

#include <string>

namespace quellmark {

struct IdentitySwitch {
    std::string from;
    std::string to;
    friend bool operator==(const IdentitySwitch&, const IdentitySwitch&) = default;
};

}  // namespace quellmark
