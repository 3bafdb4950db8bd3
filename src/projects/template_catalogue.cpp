#include "projects/template_catalogue.hpp"

#include <chrono>
#include <string>

#include <fmt/format.h>

#include "account/server_address.hpp"
#include "net/http_client.hpp"

namespace zembrook::projects {
namespace {

constexpr std::chrono::seconds kCatalogueTimeLimit{20};

// A text member of an object, or the fallback.
std::string text_member(const codec::Json& reply, std::string_view key, std::string_view fallback) {
    const codec::Json* member = reply.find(key);
    const std::string* text = member != nullptr ? member->as_string() : nullptr;
    return text != nullptr ? *text : std::string(fallback);
}

void add_thumbnail_urls(codec::Json& reply, const std::string& base) {
    codec::Json::Object* object = reply.as_object();
    if (object == nullptr) return;
    auto templates = object->find("templates");
    if (templates == object->end()) return;
    codec::Json::Array* entries = templates->second.as_array();
    if (entries == nullptr) return;
    for (codec::Json& entry : *entries) {
        if (!entry.is_object()) continue;
        const codec::Json* path = entry.find("thumbnailPath");
        if (path == nullptr || !path->is_string()) continue;
        std::string url = base + *path->as_string();  // the service's paths carry their own "/"
        entry["thumbnailUrl"] = codec::Json(std::move(url));
    }
}

}  // namespace

Result<codec::Json> fetch_template_catalogue() {
    std::string base = TRY(account_server_base_url());
    while (base.ends_with('/')) base.pop_back();

    auto client = net::get_shared_http_client();
    if (!client) return fail("templates_unreachable: " + client.error());
    net::HttpClientHandle handle{*client, kCatalogueTimeLimit};
    net::HttpRequest request = net::build_traced_request_str(handle, "GET", base + "/v1/templates");

    long status = 0;
    std::string body;
    bool too_long = false;
    net::HttpResponseSink sink;
    sink.head = [&](long answered, std::optional<std::uint64_t> length) -> Status {
        status = answered;
        if (length && *length > kCatalogueReplyLimit) too_long = true;
        return too_long ? fail("reply too long") : Status{};
    };
    sink.body = [&](std::string_view piece) -> Status {
        if (piece.size() > kCatalogueReplyLimit - body.size()) {
            too_long = true;
            return fail("reply too long");
        }
        body.append(piece);
        return {};
    };
    if (auto sent = net::send_http_request(handle, request, sink); !sent && !too_long) {
        std::string_view reason = sent.error();
        if (reason.starts_with(net::kHttpTransportFailed)) reason.remove_prefix(net::kHttpTransportFailed.size());
        return fail(fmt::format("templates_unreachable: Could not reach Zembrook ({}).", reason));
    }
    if (too_long)
        return fail(fmt::format("templates_unreadable: The template list did not read (the reply is longer than {} "
                                "bytes).",
                                kCatalogueReplyLimit));
    auto reply = codec::Json::parse(body);
    if (!reply) return fail(fmt::format("templates_unreadable: The template list did not read ({}).", reply.error()));

    if (status < 200 || status > 299)
        return fail(text_member(*reply, "error", "templates_failed") + ": " +
                    text_member(*reply, "message", "The template list did not load."));
    add_thumbnail_urls(*reply, base);
    return std::move(*reply);
}

}  // namespace zembrook::projects
