// Whether installing may ask for the administrator password, from the installer's readiness and
// what it was last heard to say.

#include <gtest/gtest.h>

#include "QuellmarkCore/privileged/PasswordPromise.hpp"

namespace quellmark {
namespace {

TEST(PasswordPromise, FollowsReadinessAndHearingWithTheSentenceForEachDoubt) {
    struct Case {
        bool ready;
        InstallerHearing heard;
        PasswordPromise promise;
        bool mayBeAsked;
        const char* reasonPart;  // empty: no reason
    };
    const Case cases[] = {
        // Not ready: the person is asked as a matter of course, so no doubt is voiced.
        {false, InstallerHearing::answered, PasswordPromise::asks(), false, ""},
        {true, InstallerHearing::answered, PasswordPromise::noPassword(), false, ""},
        {true, InstallerHearing::notAsked, PasswordPromise::mayAsk(InstallerHearing::notAsked),
         true, "has not answered since Quellmark started"},
        {true, InstallerHearing::answeredAsOlderBuild,
         PasswordPromise::mayAsk(InstallerHearing::answeredAsOlderBuild), true,
         "from an earlier version"},
        {true, InstallerHearing::didNotAnswer,
         PasswordPromise::mayAsk(InstallerHearing::didNotAnswer), true,
         "did not answer the last time"},
    };
    for (const auto& c : cases) {
        const auto promise = PasswordPromise::current(c.ready, c.heard);
        SCOPED_TRACE(std::string(rawValue(c.heard)) + (c.ready ? " ready" : " not ready"));
        EXPECT_EQ(promise, c.promise);
        EXPECT_EQ(promise.passwordMayBeAsked(), c.mayBeAsked);
        EXPECT_EQ(promise.promisesNoPassword(), c.promise.kind == PasswordPromise::Kind::noPassword);
        const auto reason = promise.reason();
        if (*c.reasonPart == '\0') {
            EXPECT_FALSE(reason);
        } else {
            ASSERT_TRUE(reason);
            EXPECT_NE(reason->find(c.reasonPart), std::string::npos) << *reason;
        }
    }
    EXPECT_NE(PasswordPromise::mayAsk(InstallerHearing::notAsked),
              PasswordPromise::mayAsk(InstallerHearing::didNotAnswer));
}

TEST(PasswordPromise, HearingsReadBackOnlyTheirExactNames) {
    for (const auto hearing : {InstallerHearing::notAsked, InstallerHearing::answered,
                               InstallerHearing::answeredAsOlderBuild,
                               InstallerHearing::didNotAnswer}) {
        EXPECT_EQ(installerHearingFromRawValue(rawValue(hearing)), hearing);
    }
    EXPECT_FALSE(installerHearingFromRawValue("Answered"));
    EXPECT_FALSE(installerHearingFromRawValue(""));
}

}  // namespace
}  // namespace quellmark
