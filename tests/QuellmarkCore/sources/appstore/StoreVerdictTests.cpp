#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "QuellmarkCore/models/StoreLookupGap.hpp"
#include "QuellmarkCore/models/StoreOfferVerdict.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {
namespace {

using nlohmann::json;

TEST(StoreOfferVerdict, UnknownTextsReadAsUnconfirmedButOtherTypesFail) {
    for (const auto verdict : kAllStoreOfferVerdicts) {
        EXPECT_EQ(json(verdict).get<StoreOfferVerdict>(), verdict);
    }
    EXPECT_EQ(json("offeredElsewhere").get<StoreOfferVerdict>(), StoreOfferVerdict::unconfirmed);
    EXPECT_EQ(storeOfferVerdictFromRawValue("offeredElsewhere"), std::nullopt);
    EXPECT_THROW((void)json(2).get<StoreOfferVerdict>(), JsonDecodeError);
}

TEST(StoreLookupGap, ReadingIsExact) {
    for (const auto gap : kAllStoreLookupGaps) {
        EXPECT_EQ(json(gap).get<StoreLookupGap>(), gap);
        EXPECT_EQ(storeLookupGapFromRawValue(rawValue(gap)), gap);
    }
    EXPECT_EQ(storeLookupGapFromRawValue("macpageunreadable"), std::nullopt);
    EXPECT_THROW((void)json("macpageunreadable").get<StoreLookupGap>(), JsonDecodeError);
}

}  // namespace
}  // namespace quellmark
