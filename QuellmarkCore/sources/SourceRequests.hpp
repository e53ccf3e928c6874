#pragma once
// What a source's HTTP requests carry of the question they serve: whether GitHub is asked afresh
// and on whose behalf (for the connection log).
// Thread contract: a pure function; any thread.

#include "QuellmarkCore/models/SourceContext.hpp"
#include "QuellmarkCore/networking/HTTPClient.hpp"

namespace quellmark {

inline RequestContext requestContext(const SourceContext& context) {
    RequestContext request;
    request.asksGitHubAfresh = context.asksGitHubAfresh;
    request.app = context.app;
    return request;
}

}  // namespace quellmark
