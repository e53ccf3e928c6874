#include "QuellmarkCore/engine/UpdateStrategy.hpp"

namespace quellmark::update_strategy {

std::string_view rawValue(UpdateStrategy strategy) noexcept {
    switch (strategy) {
        case UpdateStrategy::directSwap:
            return "directSwap";
        case UpdateStrategy::silentPkg:
            return "silentPkg";
        case UpdateStrategy::installerHandoff:
            return "installerHandoff";
    }
    return {};
}

std::optional<UpdateStrategy> fromRawValue(std::string_view raw) noexcept {
    for (const auto strategy : {UpdateStrategy::directSwap, UpdateStrategy::silentPkg,
                                UpdateStrategy::installerHandoff}) {
        if (raw == rawValue(strategy)) {
            return strategy;
        }
    }
    return std::nullopt;
}

}  // namespace quellmark::update_strategy
