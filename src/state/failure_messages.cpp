#include "state/failure_messages.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/utf8.hpp"
#include "codec/json.hpp"

extern "C" const unsigned char director_failure_messages_start[];
extern "C" const unsigned char director_failure_messages_end[];

namespace zembrook {
namespace {

constexpr std::size_t kLongestUserMessageBytes = 20000;
constexpr std::string_view kConnectedPrefix = "local_director_";

// The document is part of the program: a malformed one is a broken build.
[[noreturn]] void broken_document(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

codec::Json parse_document() {
    auto document = codec::Json::parse(director_failure_messages_document());
    bool sections_of_texts = document.has_value() && document->is_object();
    if (sections_of_texts) {
        for (const auto& [name, section] : *document->as_object()) {
            if (!section.is_object()) sections_of_texts = false;
            else
                for (const auto& [code, sentence] : *section.as_object())
                    if (!sentence.is_string()) sections_of_texts = false;
        }
    }
    if (!sections_of_texts) broken_document("director-failure-messages.json maps sections of public codes to sentences");
    const auto* director = document->find("director");
    if (director == nullptr || director->find("local_director_unavailable") == nullptr)
        broken_document("director-failure-messages.json names local_director_unavailable");
    return std::move(*document);
}

const std::string* find_sentence(const codec::Json& document, std::string_view section, std::string_view code) {
    const auto* entries = document.find(section);
    const auto* sentence = entries != nullptr ? entries->find(code) : nullptr;
    return sentence != nullptr ? sentence->as_string() : nullptr;
}

}  // namespace

std::string_view director_failure_messages_document() {
    return {reinterpret_cast<const char*>(director_failure_messages_start),
            static_cast<std::size_t>(director_failure_messages_end - director_failure_messages_start)};
}

std::string lookup_director_failure_message(std::string_view error, bool about_user_message,
                                            std::size_t message_bytes) {
    auto text = trim_whitespace(error);
    if (text == "director_message_invalid" && about_user_message && message_bytes > kLongestUserMessageBytes)
        return "That message is too long \u2014 try shortening it.";
    auto code = text.substr(0, text.find_first_of(":;"));
    auto document = parse_document();
    for (const auto& [section, entries] : *document.as_object()) {
        if (const auto* sentence = entries.find(code)) return *sentence->as_string();
    }
    return *find_sentence(document, "director", "local_director_unavailable");
}

std::optional<std::string> lookup_connected_account_failure_message(std::string_view error) {
    auto text = trim_whitespace(error);
    if (text.size() < 15 || !text.starts_with(kConnectedPrefix)) return std::nullopt;
    std::string key = "local_director_connected_account_" + std::string(text.substr(kConnectedPrefix.size()));
    auto document = parse_document();
    if (const auto* sentence = find_sentence(document, "directorConnectedAccount", key)) return *sentence;
    return std::nullopt;
}

}  // namespace zembrook
