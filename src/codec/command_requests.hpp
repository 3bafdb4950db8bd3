#pragma once
// Command arguments that the page builds as enumerations or records: the
// update check source and trigger, the window screen, a plug-in to install and
// a template to create a project from.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/record.hpp"

namespace zembrook::codec {

enum class UpdateCheckSource { launch, foreground, while_open, menu, card, required };
ZEMBROOK_ENUM(UpdateCheckSource,
    {UpdateCheckSource::launch, "launch"},
    {UpdateCheckSource::foreground, "foreground"},
    {UpdateCheckSource::while_open, "while_open"},
    {UpdateCheckSource::menu, "menu"},
    {UpdateCheckSource::card, "card"},
    {UpdateCheckSource::required, "required"});

enum class UpdateTrigger { button, required, dock };
ZEMBROOK_ENUM(UpdateTrigger,
    {UpdateTrigger::button, "button"},
    {UpdateTrigger::required, "required"},
    {UpdateTrigger::dock, "dock"});

enum class AppWindowScreen { ship, chat, home };
ZEMBROOK_ENUM(AppWindowScreen, {AppWindowScreen::ship, "ship"}, {AppWindowScreen::chat, "chat"},
              {AppWindowScreen::home, "home"});

struct PluginInstallAddon {
    std::string folder;
    std::string name;
};
ZEMBROOK_RECORD(PluginInstallAddon, required<&R::folder>("folder"), required<&R::name>("name"));
ZEMBROOK_RECORD_IN_SOURCE(PluginInstallAddon);

struct PluginInstallRequest {
    std::string publisher;
    std::string slug;
    std::string name;
    std::string version;
    std::uint64_t release_id = 0;
    std::string sha256;  // empty when the store lists none
    std::optional<std::string> license;
    std::vector<PluginInstallAddon> addons;
    bool anyway = false;  // install despite the page's warning
};
ZEMBROOK_RECORD(PluginInstallRequest,
    required<&R::publisher>("publisher"),
    required<&R::slug>("slug"),
    required<&R::name>("name"),
    required<&R::version>("version"),
    required<&R::release_id>("releaseId"),
    defaulted<&R::sha256>("sha256"),
    optional_null<&R::license>("license"),
    defaulted<&R::addons>("addons"),
    defaulted<&R::anyway>("anyway"));
ZEMBROOK_RECORD_IN_SOURCE(PluginInstallRequest);

struct TemplateCreateRequest {
    std::string id;
    std::string name;
    std::string version;
    std::string sha256;
    std::string archive_path;
    std::string world_kind;
};
ZEMBROOK_RECORD(TemplateCreateRequest,
    required<&R::id>("id"),
    required<&R::name>("name"),
    required<&R::version>("version"),
    required<&R::sha256>("sha256"),
    required<&R::archive_path>("archivePath"),
    required<&R::world_kind>("worldKind"));
ZEMBROOK_RECORD_IN_SOURCE(TemplateCreateRequest);

}  // namespace zembrook::codec
