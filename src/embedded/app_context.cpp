#include "embedded/app_context.hpp"

#include <charconv>
#include <cstdlib>

extern "C" const unsigned char zembrook_window_icon_start[];
extern "C" const unsigned char zembrook_window_icon_end[];

namespace zembrook::embedded {
namespace {

constexpr std::uint32_t kIconSide = 1024;

WindowDefinition main_window() {
    WindowDefinition w;
    w.label = "main";
    w.url = "index.html";
    w.title = std::string(kProductName);
    w.size = {1180, 800};
    w.min_size = Size{620, 460};
    return w;
}

std::uint64_t parse_number(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) std::abort();
    return value;
}

Url parse_fixed_url(std::string_view text) {
    Url url;
    auto scheme_end = text.find("://");
    url.scheme = text.substr(0, scheme_end);
    text.remove_prefix(scheme_end + 3);
    auto path_start = text.find('/');
    std::string_view authority = text.substr(0, path_start);
    url.path = path_start == std::string_view::npos ? "/" : std::string(text.substr(path_start));
    auto colon = authority.rfind(':');
    url.host = authority.substr(0, colon);
    url.port = colon == std::string_view::npos ? 80 : static_cast<std::uint16_t>(parse_number(authority.substr(colon + 1)));
    return url;
}

}  // namespace

SemVer parse_semver(std::string_view text) {
    SemVer v;
    auto first = text.find('.');
    auto second = text.find('.', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) std::abort();
    v.major = parse_number(text.substr(0, first));
    v.minor = parse_number(text.substr(first + 1, second - first - 1));
    v.patch = parse_number(text.substr(second + 1));
    return v;
}

AppContext build_app_context() {
    AppContext context;
    AppConfig& config = context.config;
    config.product_name = std::string(kProductName);
    config.version = std::string(kAppVersion);
    config.identifier = std::string(kAppIdentifier);
    config.windows.push_back(main_window());
    config.frontend_dist = "../../app/dist-desktop";
    config.dev_url = parse_fixed_url("http://localhost:8081/");
    config.icons = {"icons/icon.icns", "icons/icon.png"};
    config.plugin_settings.emplace("deep-link", R"({"desktop":{"schemes":["zembrook"]}})");

    context.assets = &AssetStore::embedded();
    context.package = {std::string(kProductName), parse_semver(kAppVersion), std::string(kProductName),
                       "Zembrook local creator app", "zembrook-desktop"};
    context.default_window_icon = {
        {zembrook_window_icon_start, static_cast<std::size_t>(zembrook_window_icon_end - zembrook_window_icon_start)},
        kIconSide, kIconSide};
    if (context.default_window_icon.pixels.size() != std::size_t{kIconSide} * kIconSide * 4) std::abort();
    context.permission_catalogue = build_permission_catalogue();
    context.grants = build_grant_table(context.permission_catalogue);
    return context;
}

}  // namespace zembrook::embedded
