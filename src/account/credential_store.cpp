#include "account/credential_store.hpp"

#include <libsecret/secret.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/utf8.hpp"

namespace zembrook {
namespace {

constexpr std::array<std::string_view, 8> kConnectorIds = {"openrouter", "openai",     "anthropic", "deepseek",
                                                           "tripo",      "elevenlabs", "itchio",    "fal"};
constexpr std::chrono::seconds kKeyringCallLimit{120};

// Lookups match on the three attributes only, whatever schema name an item
// was stored with.
const SecretSchema kEntrySchema = {
    "com.zembrook.desktop.Credential",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Cancels the call's GCancellable once the limit has passed; the call then
// ends with a cancelled error.
class CallLimit {
public:
    CallLimit() : cancellable_(g_cancellable_new()) {
        watcher_ = std::jthread([this](std::stop_token stop) {
            std::mutex lock;
            std::unique_lock guard(lock);
            std::condition_variable_any wake;
            if (!wake.wait_for(guard, stop, kKeyringCallLimit, [] { return false; }) && !stop.stop_requested())
                g_cancellable_cancel(cancellable_);
        });
    }
    ~CallLimit() {
        watcher_.request_stop();
        watcher_.join();
        g_object_unref(cancellable_);
    }
    CallLimit(const CallLimit&) = delete;
    CallLimit& operator=(const CallLimit&) = delete;
    GCancellable* get() const { return cancellable_; }

private:
    GCancellable* cancellable_;
    std::jthread watcher_;
};

std::string describe(GError* error) {
    std::string text = "credential_store_unavailable_linux:";
    text += error != nullptr && error->message != nullptr ? error->message : "unknown";
    g_clear_error(&error);
    return text;
}

}  // namespace

std::string_view connector_id(ConnectorKind kind) { return kConnectorIds[static_cast<std::size_t>(kind)]; }

std::string creator_key_service(ConnectorKind kind) {
    return "com.zembrook.desktop." + std::string(connector_id(kind)) + "-creator.v1";
}

Status store_keychain_secret(std::string_view service, std::string_view entry, std::string_view secret) {
    const std::string service_text(service), entry_text(entry), secret_text(secret);
    const std::string label = entry_text + " (" + service_text + ")";
    CallLimit limit;
    GError* error = nullptr;
    gboolean stored = secret_password_store_sync(&kEntrySchema, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 secret_text.c_str(), limit.get(), &error, "service",
                                                 service_text.c_str(), "username", entry_text.c_str(), "target",
                                                 "default", nullptr);
    if (!stored) return fail(describe(error));
    return {};
}

Result<std::optional<std::string>> read_keychain_secret(std::string_view service, std::string_view entry) {
    const std::string service_text(service), entry_text(entry);
    CallLimit limit;
    GError* error = nullptr;
    gchar* found = secret_password_lookup_nonpageable_sync(&kEntrySchema, limit.get(), &error, "service",
                                                           service_text.c_str(), "username", entry_text.c_str(),
                                                           "target", "default", nullptr);
    if (error != nullptr) {
        if (found != nullptr) secret_password_free(found);
        // A desktop without any collection answers "no such object": no entry.
        if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)) {
            g_clear_error(&error);
            return std::optional<std::string>();
        }
        return fail(describe(error));
    }
    if (found == nullptr) return std::optional<std::string>();
    std::string text(found);
    secret_password_free(found);
    if (trim_whitespace(text).empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(text));
}

Status clear_keychain_secret(std::string_view service, std::string_view entry) {
    const std::string service_text(service), entry_text(entry);
    CallLimit limit;
    GError* error = nullptr;
    (void)secret_password_clear_sync(&kEntrySchema, limit.get(), &error, "service", service_text.c_str(), "username",
                                     entry_text.c_str(), "target", "default", nullptr);
    if (error == nullptr) return {};
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)) {
        g_clear_error(&error);
        return {};
    }
    return fail(describe(error));
}

Result<std::optional<std::string>> read_creator_key(ConnectorKind kind) {
    auto key = read_keychain_secret(creator_key_service(kind), "api-key");
    if (!key) return fail("connector_key_read_failed");
    return key;
}

Status clear_connector_key_entry(ConnectorKind kind) {
    if (!clear_keychain_secret(creator_key_service(kind), "api-key")) return fail("connector_key_clear_failed");
    return {};
}

}  // namespace zembrook
