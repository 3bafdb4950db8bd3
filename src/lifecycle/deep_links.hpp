#pragma once
// Links of the "zembrook" scheme (and web links that name a play pack),
// from the program's own start and from later launches. A link never acts
// by itself: it either starts a short named thread whose work asks nothing
// of the person (opening a play page in the browser) or leads only to
// something the page shows for the person to accept, or it is held in a
// slot, the page is told with an event, and the window comes forward so
// the page can take the link with a command.
//
// The routes, in order (each examines the link by itself; one link may match
// several): play pack, playtest, browser hand-off, research report, open
// project, next session.

#include <optional>
#include <string>
#include <string_view>

#include "codec/json.hpp"
#include "codec/record.hpp"
#include "ipc/app_handle.hpp"
#include "ipc/event_bus.hpp"

namespace zembrook::lifecycle {

class MainWindow;

// Links longer than this are ignored: no route needs more.
inline constexpr std::size_t kMaxDeepLinkBytes = 16 * 1024;

// The play page's web address comes from here plus "/play/<id>".
inline constexpr std::string_view kCloudWebAddress = "https://zembrook.com";

struct OpenProjectLink {
    std::string src;
    std::optional<std::string> creator;
};
ZEMBROOK_RECORD(OpenProjectLink, codec::required<&R::src>("src"), codec::optional_null<&R::creator>("creator"));
ZEMBROOK_RECORD_IN_SOURCE(OpenProjectLink);

// Each tells the page that a link waits in its slot; the payload is {}.
inline constexpr ipc::EventEntry kBrowserHandoffLinkEvent = ipc::event<codec::Json>("desktop:browser_handoff_link");
inline constexpr ipc::EventEntry kResearchLinkEvent = ipc::event<codec::Json>("desktop:research_link");
inline constexpr ipc::EventEntry kOpenProjectLinkEvent = ipc::event<codec::Json>("desktop:open_project_link");

// Runs the routes for one link. `window` is null before the window exists.
void handle_deep_link(ipc::AppHandle& app, MainWindow* window, std::string_view link);

// The hand-off id of "zembrook://browser/<id>" (the id ends at the first
// "/", "?" or "#"; 1 to 128 ASCII letters, digits, "-" and "_").
std::optional<std::string> parse_browser_handoff_link(std::string_view link);

// The held slots, each taken once.
std::optional<std::string> take_browser_handoff_link();
std::optional<std::string> take_research_link();
std::optional<OpenProjectLink> take_open_project_link();

}  // namespace zembrook::lifecycle
