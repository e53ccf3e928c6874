#include "QuellmarkCore/install/MetadataCarry.hpp"

#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

void MetadataCarry::log(std::string_view what, std::string_view name) const {
    switch (outcome) {
        case Outcome::nothing:
            return;
        case Outcome::carried:
            Log::engine().notice("{} kept on {}", what, name);
            return;
        case Outcome::failed:
            Log::engine().error("{} could not be kept on {}: {}", what, name, reason);
            return;
    }
}

}  // namespace quellmark
