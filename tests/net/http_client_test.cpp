// The HTTP client's own redirect loop against stand-in servers on 127.0.0.1:
// what reaches the caller, and which headers go on to a target.

#include <gtest/gtest.h>

#include <string>

#include "net/http_client.hpp"
#include "template-origin/template_origin.hpp"

namespace zembrook::net {
namespace {

using test::TemplateOrigin;

struct Answer {
    long status = 0;
    std::string body;
};

Result<Answer> get(const std::string& url, Redirects redirects, std::vector<std::pair<std::string, std::string>> headers = {}) {
    HttpClientHandle handle{get_shared_http_client().value(), std::chrono::seconds(20)};
    HttpRequest request = build_traced_request_str(handle, "GET", url);
    request.redirects = redirects;
    request.headers = std::move(headers);
    Answer answer;
    HttpResponseSink sink;
    sink.head = [&](long status, std::optional<std::uint64_t>) -> Status {
        answer.status = status;
        return {};
    };
    sink.body = [&](std::string_view piece) -> Status {
        answer.body.append(piece);
        return {};
    };
    TRY_STATUS(send_http_request(handle, request, sink));
    return answer;
}

TEST(HttpClient, HandsOnARedirectOrFollowsItWithoutItsBody) {
    TemplateOrigin origin;
    origin.redirect("/old", "/new", 308);
    origin.put("/new", {200, "here"});
    auto kept = get(origin.base_url() + "/old", Redirects::none).value();
    EXPECT_EQ(kept.status, 308);
    EXPECT_EQ(kept.body, "moved");
    auto followed = get(origin.base_url() + "/old", Redirects::follow).value();
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "here");
    EXPECT_EQ(origin.requests(), 3);
}

// The caller's headers (a credential) go on to the same scheme, host and
// port only.
TEST(HttpClient, KeepsHeadersForTheSameOriginOnly) {
    TemplateOrigin first;
    TemplateOrigin other;
    first.redirect("/here", "/there");
    first.put("/there", {200, "same"});
    first.redirect("/away", other.base_url() + "/file");
    other.put("/file", {200, "other"});

    EXPECT_EQ(get(first.base_url() + "/here", Redirects::follow, {{"authorization", "Bearer k"}}).value().body, "same");
    EXPECT_EQ(first.last_header("authorization"), "Bearer k");
    EXPECT_EQ(get(first.base_url() + "/away", Redirects::follow, {{"authorization", "Bearer k"}}).value().body, "other");
    EXPECT_EQ(other.last_header("authorization"), "");
    EXPECT_EQ(first.last_header("authorization"), "Bearer k");
}

}  // namespace
}  // namespace zembrook::net
