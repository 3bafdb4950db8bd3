#include "protocols/res_scheme.hpp"

#include <webkit2/webkit2.h>

#include "engine/binding.hpp"
#include "protocols/res_rules.hpp"

namespace zembrook::webview {
namespace {

using engine::Variant;

// The engine's FileAccess, reached by name through ClassDB (static methods)
// and the opened file object.
class EngineFiles final : public ProjectFiles {
public:
    bool exists(const std::string& path) override {
        auto answer = static_call("file_exists", {Variant::of_string(path)});
        return answer && answer->type() == gdx::kBool && answer->to_bool();
    }
    std::optional<std::uint64_t> open(const std::string& path) override {
        constexpr std::int64_t kRead = 1;
        auto file = static_call("open", {Variant::of_string(path), Variant::of_int(kRead)});
        if (!file || !file->to_object()) return std::nullopt;
        file_ = std::move(*file);
        auto length = engine::call(file_, "get_length");
        if (!length) return std::nullopt;
        return static_cast<std::uint64_t>(std::max<std::int64_t>(0, length->to_int()));
    }
    std::optional<std::string> read(std::uint64_t start, std::uint64_t count) override {
        if (!engine::call(file_, "seek", {Variant::of_int(static_cast<std::int64_t>(start))})) return std::nullopt;
        auto buffer = engine::call(file_, "get_buffer", {Variant::of_int(static_cast<std::int64_t>(count))});
        if (!buffer) return std::nullopt;
        // The bytes come back through the array's own hex text: the
        // extension reads packed arrays only through calls by name.
        auto hex = engine::call(*buffer, "hex_encode");
        if (!hex) return std::nullopt;
        const std::string text = hex->to_string();
        if (text.size() != count * 2) return std::nullopt;
        std::string bytes(count, '\0');
        auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<char>((nibble(text[2 * i]) << 4) | nibble(text[2 * i + 1]));
        return bytes;
    }
    void close() override {
        if (file_.to_object()) (void)engine::call(file_, "close");
        file_ = Variant();
    }

private:
    static engine::Result<Variant> static_call(std::string_view method, std::initializer_list<Variant> args) {
        gdx::ObjectPtr classdb = engine::singleton("ClassDB");
        if (!classdb) return std::unexpected("no ClassDB");
        Variant self = Variant::of_object(classdb);
        std::vector<Variant> all{Variant::of_string_name("FileAccess"), Variant::of_string_name(method)};
        all.insert(all.end(), args.begin(), args.end());
        switch (all.size()) {
            case 3: return engine::call(self, "class_call_static", {all[0], all[1], all[2]});
            case 4: return engine::call(self, "class_call_static", {all[0], all[1], all[2], all[3]});
            default: return std::unexpected("unsupported call");
        }
    }
    Variant file_;
};

const char* reason_of(int status) {
    switch (status) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 404: return "Not Found";
        case 416: return "Range Not Satisfiable";
        default: return "Internal Server Error";
    }
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    std::optional<std::string> range;
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
        if (const char* value = soup_message_headers_get_one(headers, "Range")) range = value;
    EngineFiles files;
    ResAnswer answer = serve_project_file(webkit_uri_scheme_request_get_uri(request), range, files);

    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), reason_of(answer.status));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [key, value] : answer.headers) {
        if (key == "content-type") webkit_uri_scheme_response_set_content_type(response, value.c_str());
        soup_message_headers_append(headers, key.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

}  // namespace

void register_res_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, "res", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "res");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "res");
}

}  // namespace zembrook::webview
