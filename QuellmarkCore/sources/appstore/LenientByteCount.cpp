#include "QuellmarkCore/sources/appstore/LenientByteCount.hpp"

#include "QuellmarkCore/sources/appstore/StoreDecimal.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

void from_json(const nlohmann::json& j, LenientByteCount& count) {
    count.value.reset();
    std::optional<std::int64_t> read;
    if (j.is_string()) {
        read = appstore_detail::signedDecimal(j.get_ref<const std::string&>());
    } else {
        read = json::detail::decode<std::int64_t>(j);
    }
    if (read && *read >= 0) {
        count.value = read;
    }
}

}  // namespace quellmark
