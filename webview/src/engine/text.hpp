#pragma once
// Text joining without a formatting library: the extension is loaded into the
// engine on its own and carries no library beyond GTK, WebKitGTK and Xlib.

#include <concepts>
#include <string>
#include <string_view>

namespace zembrook::webview {

namespace detail {
inline void append(std::string& out, std::string_view piece) { out.append(piece); }
inline void append(std::string& out, const char* piece) { out.append(piece ? piece : ""); }
inline void append(std::string& out, char piece) { out.push_back(piece); }
template <std::integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>)
void append(std::string& out, T piece) {
    out.append(std::to_string(piece));
}
}  // namespace detail

template <class... Pieces>
std::string cat(const Pieces&... pieces) {
    std::string out;
    (detail::append(out, pieces), ...);
    return out;
}

}  // namespace zembrook::webview
