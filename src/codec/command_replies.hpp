#pragma once
// Reply records of commands whose work belongs to areas not built yet
// (version control and GitHub, itch.io, Discord, creators, local models, the
// browser-host check), the new games folder choice, and the records that
// cross from one area into pages, files and product events: the set-aside
// notice, this computer's facts for local models, and what probing a game's
// folder for writing found. Written compactly, members in the order below;
// an optional member is written as null unless it is said to be left out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/json.hpp"
#include "codec/record.hpp"

namespace zembrook::codec {

// `new_games_folder_setting`, `set_new_games_folder`.
struct NewGamesFolderChoice {
    std::string folder;
    bool chosen = false;  // the person's stored choice, not the default
};
ZEMBROOK_RECORD(NewGamesFolderChoice, required<&R::folder>("folder"), required<&R::chosen>("chosen"));
ZEMBROOK_RECORD_IN_SOURCE(NewGamesFolderChoice);

// `github_open_repository`.
struct RepositoryOpenReply {
    std::string folder_path;
    bool already_here = false;
    std::optional<std::string> submodules_failed;
    std::optional<std::string> folder_fallback;
};
ZEMBROOK_RECORD(RepositoryOpenReply, required<&R::folder_path>("folderPath"),
                required<&R::already_here>("alreadyHere"), optional_omit<&R::submodules_failed>("submodulesFailed"),
                optional_omit<&R::folder_fallback>("folderFallback"));
ZEMBROOK_RECORD_IN_SOURCE(RepositoryOpenReply);

// `itchio_prepare_butler`.
struct ButlerReadyReply {
    std::string version;
};
ZEMBROOK_RECORD(ButlerReadyReply, required<&R::version>("version"));
ZEMBROOK_RECORD_IN_SOURCE(ButlerReadyReply);

struct ItchioPage {
    std::string url;
    std::string target;
    std::string title;
};
ZEMBROOK_RECORD(ItchioPage, required<&R::url>("url"), required<&R::target>("target"), required<&R::title>("title"));
ZEMBROOK_RECORD_IN_SOURCE(ItchioPage);

// `itchio_game`.
struct ItchioGameReply {
    std::optional<ItchioPage> page;
    std::string version;
};
ZEMBROOK_RECORD(ItchioGameReply, optional_null<&R::page>("page"), required<&R::version>("version"));
ZEMBROOK_RECORD_IN_SOURCE(ItchioGameReply);

// `itchio_push`: a duration that is not finite is written as null.
struct ItchioPushReply {
    std::uint64_t bytes = 0;
    double seconds = 0;
};
ZEMBROOK_RECORD(ItchioPushReply, required<&R::bytes>("bytes"), required<&R::seconds>("seconds"));
ZEMBROOK_RECORD_IN_SOURCE(ItchioPushReply);

// `discord_post`.
struct DiscordPostReply {
    std::string message_id;
    std::optional<std::string> url;
};
ZEMBROOK_RECORD(DiscordPostReply, required<&R::message_id>("messageId"), optional_null<&R::url>("url"));
ZEMBROOK_RECORD_IN_SOURCE(DiscordPostReply);

// `discord_webhook_add`.
struct DiscordWebhookReply {
    std::string id;
    std::string name;
    std::string channel_id;
    std::optional<std::string> guild_id;
};
ZEMBROOK_RECORD(DiscordWebhookReply, required<&R::id>("id"), required<&R::name>("name"),
                required<&R::channel_id>("channelId"), optional_null<&R::guild_id>("guildId"));
ZEMBROOK_RECORD_IN_SOURCE(DiscordWebhookReply);

// `publish_to_github`.
struct GithubPublishReply {
    std::string full_name;
    std::string html_url;
    std::string remote;
};
ZEMBROOK_RECORD(GithubPublishReply, required<&R::full_name>("fullName"), required<&R::html_url>("htmlUrl"),
                required<&R::remote>("remote"));
ZEMBROOK_RECORD_IN_SOURCE(GithubPublishReply);

// `creator_open_zip`.
struct CreatorZipReply {
    std::string folder_path;
};
ZEMBROOK_RECORD(CreatorZipReply, required<&R::folder_path>("folderPath"));
ZEMBROOK_RECORD_IN_SOURCE(CreatorZipReply);

// `version_control_commit`.
struct CommitReply {
    std::string short_id;
    std::vector<std::string> unsaved;
};
ZEMBROOK_RECORD(CommitReply, required<&R::short_id>("short"), required<&R::unsaved>("unsaved"));
ZEMBROOK_RECORD_IN_SOURCE(CommitReply);

// One element of `version_control_pull` and `version_control_conflicts`.
struct ConflictFileEntry {
    std::string path;
    bool binary = false;
};
ZEMBROOK_RECORD(ConflictFileEntry, required<&R::path>("path"), required<&R::binary>("binary"));
ZEMBROOK_RECORD_IN_SOURCE(ConflictFileEntry);

// `browser_host`: the desktop program is never a browser host.
struct BrowserHostReply {
    bool browser = false;
};
ZEMBROOK_RECORD(BrowserHostReply, required<&R::browser>("browser"));
ZEMBROOK_RECORD_IN_SOURCE(BrowserHostReply);

// `local_models_gpu_memory`.
struct GpuMemoryProcess {
    std::uint64_t pid = 0;
    std::optional<std::string> exe;
    std::uint64_t bytes = 0;
    std::string holder;  // a fixed word naming who holds the memory
};
ZEMBROOK_RECORD(GpuMemoryProcess, required<&R::pid>("pid"), optional_null<&R::exe>("exe"),
                required<&R::bytes>("bytes"), required<&R::holder>("holder"));
ZEMBROOK_RECORD_IN_SOURCE(GpuMemoryProcess);

struct GpuMemory {
    std::string gpu_id;
    std::string name;
    std::uint64_t dedicated_memory_bytes = 0;
    std::optional<std::uint64_t> in_use_bytes;
    std::vector<GpuMemoryProcess> processes;
};
ZEMBROOK_RECORD(GpuMemory, required<&R::gpu_id>("gpuId"), required<&R::name>("name"),
                required<&R::dedicated_memory_bytes>("dedicatedMemoryBytes"),
                optional_null<&R::in_use_bytes>("inUseBytes"), required<&R::processes>("processes"));
ZEMBROOK_RECORD_IN_SOURCE(GpuMemory);

struct OllamaLoadedModel {
    std::string name;
    std::uint64_t size_bytes = 0;
    std::uint64_t vram_bytes = 0;
    std::optional<std::string> expires_at;
};
ZEMBROOK_RECORD(OllamaLoadedModel, required<&R::name>("name"), required<&R::size_bytes>("sizeBytes"),
                required<&R::vram_bytes>("vramBytes"), optional_null<&R::expires_at>("expiresAt"));
ZEMBROOK_RECORD_IN_SOURCE(OllamaLoadedModel);

struct OllamaStatus {
    bool running = false;
    std::string address;
    std::vector<OllamaLoadedModel> loaded;
    std::optional<std::string> error;
};
ZEMBROOK_RECORD(OllamaStatus, required<&R::running>("running"), required<&R::address>("address"),
                required<&R::loaded>("loaded"), optional_null<&R::error>("error"));
ZEMBROOK_RECORD_IN_SOURCE(OllamaStatus);

struct GpuMemoryReply {
    std::vector<GpuMemory> gpus;
    OllamaStatus ollama;
};
ZEMBROOK_RECORD(GpuMemoryReply, required<&R::gpus>("gpus"), required<&R::ollama>("ollama"));
ZEMBROOK_RECORD_IN_SOURCE(GpuMemoryReply);

// `local_models_found`. The model source word is "zembrook", "ollama",
// "lm_studio" or "folder".
struct ModelHeader {
    std::uint64_t version = 0;
    std::uint64_t tensor_count = 0;
    std::optional<std::string> name, basename, size_label, architecture, file_kind, file_type, quantization;
    std::optional<std::uint64_t> context_length, block_count, embedding_length, head_count, head_count_kv,
        key_length, value_length, expert_count, expert_used_count, pooling_type;
    std::uint64_t parameter_count = 0;
    std::optional<std::uint64_t> split_count, split_index;
    bool has_chat_template = false;
    bool chat_template_mentions_tools = false;
    bool chat_template_takes_reasoning_effort = false;
};
ZEMBROOK_RECORD(ModelHeader, required<&R::version>("version"), required<&R::tensor_count>("tensorCount"),
                optional_null<&R::name>("name"), optional_null<&R::basename>("basename"),
                optional_null<&R::size_label>("sizeLabel"), optional_null<&R::architecture>("architecture"),
                optional_null<&R::file_kind>("fileKind"), optional_null<&R::file_type>("fileType"),
                optional_null<&R::quantization>("quantization"), optional_null<&R::context_length>("contextLength"),
                optional_null<&R::block_count>("blockCount"), optional_null<&R::embedding_length>("embeddingLength"),
                optional_null<&R::head_count>("headCount"), optional_null<&R::head_count_kv>("headCountKv"),
                optional_null<&R::key_length>("keyLength"), optional_null<&R::value_length>("valueLength"),
                optional_null<&R::expert_count>("expertCount"),
                optional_null<&R::expert_used_count>("expertUsedCount"),
                optional_null<&R::pooling_type>("poolingType"), required<&R::parameter_count>("parameterCount"),
                optional_null<&R::split_count>("splitCount"), optional_null<&R::split_index>("splitIndex"),
                required<&R::has_chat_template>("hasChatTemplate"),
                required<&R::chat_template_mentions_tools>("chatTemplateMentionsTools"),
                required<&R::chat_template_takes_reasoning_effort>("chatTemplateTakesReasoningEffort"));
ZEMBROOK_RECORD_IN_SOURCE(ModelHeader);

struct ModelProblem {
    std::string reason;  // a fixed word
    std::optional<std::string> detail;
};
ZEMBROOK_RECORD(ModelProblem, required<&R::reason>("reason"), optional_null<&R::detail>("detail"));
ZEMBROOK_RECORD_IN_SOURCE(ModelProblem);

struct FoundModel {
    std::string id;
    std::string source;
    std::string name;
    std::string path;
    std::vector<std::string> parts;
    std::optional<std::string> mmproj;
    std::uint64_t size_bytes = 0;
    std::optional<std::uint64_t> modified_at_ms;
    std::optional<ModelHeader> header;
    std::optional<std::string> match_name;
    std::optional<std::string> match_quantization;
    std::optional<ModelProblem> problem;
    std::optional<std::string> folder;
    std::optional<std::string> download_id;
};
ZEMBROOK_RECORD(FoundModel, required<&R::id>("id"), required<&R::source>("source"), required<&R::name>("name"),
                required<&R::path>("path"), required<&R::parts>("parts"), optional_null<&R::mmproj>("mmproj"),
                required<&R::size_bytes>("sizeBytes"), optional_null<&R::modified_at_ms>("modifiedAtMs"),
                optional_null<&R::header>("header"), optional_null<&R::match_name>("matchName"),
                optional_null<&R::match_quantization>("matchQuantization"), optional_null<&R::problem>("problem"),
                optional_null<&R::folder>("folder"), optional_null<&R::download_id>("downloadId"));
ZEMBROOK_RECORD_IN_SOURCE(FoundModel);

struct ModelStore {
    std::string source;
    std::string folder;
    bool exists = false;
    std::string from;  // a fixed word
};
ZEMBROOK_RECORD(ModelStore, required<&R::source>("source"), required<&R::folder>("folder"),
                required<&R::exists>("exists"), required<&R::from>("from"));
ZEMBROOK_RECORD_IN_SOURCE(ModelStore);

struct FoundModelsReply {
    std::vector<FoundModel> models;
    std::vector<ModelStore> stores;
    std::vector<std::string> folders;
    std::vector<std::string> hidden;
};
ZEMBROOK_RECORD(FoundModelsReply, required<&R::models>("models"), required<&R::stores>("stores"),
                required<&R::folders>("folders"), required<&R::hidden>("hidden"));
ZEMBROOK_RECORD_IN_SOURCE(FoundModelsReply);

// `local_models_remove_from_list`.
struct RemovedFromListReply {
    std::string source;
    std::optional<std::string> command;
    std::string path;
};
ZEMBROOK_RECORD(RemovedFromListReply, required<&R::source>("source"), optional_null<&R::command>("command"),
                required<&R::path>("path"));
ZEMBROOK_RECORD_IN_SOURCE(RemovedFromListReply);

// An element of a folder card's `projectsWithin`.
struct ProjectWithin {
    std::string folder_path;
    std::string relative_path;
    std::optional<std::string> name;
};
ZEMBROOK_RECORD(ProjectWithin, required<&R::folder_path>("folderPath"), required<&R::relative_path>("relativePath"),
                optional_null<&R::name>("name"));
ZEMBROOK_RECORD_IN_SOURCE(ProjectWithin);

// Two members of the external stage status.
struct ExternalStageSnippets {
    std::string mcp_servers_json, opencode_json, goose_yaml, codex_toml, vscode_json, cursor_deeplink,
        lm_studio_deeplink;
};
ZEMBROOK_RECORD(ExternalStageSnippets, required<&R::mcp_servers_json>("mcpServersJson"),
                required<&R::opencode_json>("opencodeJson"), required<&R::goose_yaml>("gooseYaml"),
                required<&R::codex_toml>("codexToml"), required<&R::vscode_json>("vscodeJson"),
                required<&R::cursor_deeplink>("cursorDeeplink"), required<&R::lm_studio_deeplink>("lmStudioDeeplink"));
ZEMBROOK_RECORD_IN_SOURCE(ExternalStageSnippets);

struct ExternalStageProbeResult {
    bool ok = false;
    std::optional<std::string> detail;
};
ZEMBROOK_RECORD(ExternalStageProbeResult, required<&R::ok>("ok"), optional_null<&R::detail>("detail"));
ZEMBROOK_RECORD_IN_SOURCE(ExternalStageProbeResult);

// What start-up recovery set aside for a project folder. Kept, one file per
// folder, as a pretty-printed array in recovery-set-aside-v1/notices/.
struct SetAsideNotice {
    std::string kind;
    std::optional<std::string> family;  // left out when none
    std::string code;
    std::string at;
};
ZEMBROOK_RECORD(SetAsideNotice, required<&R::kind>("kind"), optional_omit<&R::family>("family"),
                required<&R::code>("code"), required<&R::at>("at"));
ZEMBROOK_RECORD_IN_SOURCE(SetAsideNotice);

// `local_models_this_computer`.
struct ComputerGpu {
    std::string id, name, vendor_id, device_id;
    std::uint64_t dedicated_memory_bytes = 0;
    std::uint64_t shared_memory_bytes = 0;
    std::optional<std::uint64_t> dedicated_memory_in_use_bytes;
    std::optional<std::string> driver_version, vendor_driver_version;
    std::optional<std::uint64_t> memory_bandwidth_bytes_per_second, memory_bus_width_bits, memory_clock_mhz;
    std::optional<std::string> cuda_compute_capability;
    std::optional<bool> vulkan_driver;
    std::vector<std::string> runtime_devices;
    std::optional<bool> can_run;
};
ZEMBROOK_RECORD(ComputerGpu, required<&R::id>("id"), required<&R::name>("name"),
                required<&R::vendor_id>("vendorId"), required<&R::device_id>("deviceId"),
                required<&R::dedicated_memory_bytes>("dedicatedMemoryBytes"),
                required<&R::shared_memory_bytes>("sharedMemoryBytes"),
                optional_null<&R::dedicated_memory_in_use_bytes>("dedicatedMemoryInUseBytes"),
                optional_null<&R::driver_version>("driverVersion"),
                optional_null<&R::vendor_driver_version>("vendorDriverVersion"),
                optional_null<&R::memory_bandwidth_bytes_per_second>("memoryBandwidthBytesPerSecond"),
                optional_null<&R::memory_bus_width_bits>("memoryBusWidthBits"),
                optional_null<&R::memory_clock_mhz>("memoryClockMhz"),
                optional_null<&R::cuda_compute_capability>("cudaComputeCapability"),
                optional_null<&R::vulkan_driver>("vulkanDriver"), required<&R::runtime_devices>("runtimeDevices"),
                optional_null<&R::can_run>("canRun"));
ZEMBROOK_RECORD_IN_SOURCE(ComputerGpu);

struct ComputerMemory {
    std::uint64_t total_bytes = 0, available_bytes = 0, in_use_bytes = 0;
};
ZEMBROOK_RECORD(ComputerMemory, required<&R::total_bytes>("totalBytes"),
                required<&R::available_bytes>("availableBytes"), required<&R::in_use_bytes>("inUseBytes"));
ZEMBROOK_RECORD_IN_SOURCE(ComputerMemory);

struct ComputerDrive {
    std::string root;
    std::optional<std::string> label, file_system;
    std::uint64_t total_bytes = 0, free_bytes = 0;
    bool removable = false;
    std::optional<std::string> bus;
    bool system = false;
    std::string models_folder;
};
ZEMBROOK_RECORD(ComputerDrive, required<&R::root>("root"), optional_null<&R::label>("label"),
                optional_null<&R::file_system>("fileSystem"), required<&R::total_bytes>("totalBytes"),
                required<&R::free_bytes>("freeBytes"), required<&R::removable>("removable"),
                optional_null<&R::bus>("bus"), required<&R::system>("system"),
                required<&R::models_folder>("modelsFolder"));
ZEMBROOK_RECORD_IN_SOURCE(ComputerDrive);

struct RuntimeDevice {
    std::string id, backend, description;
    std::optional<std::uint64_t> total_bytes, free_bytes;
    std::optional<std::string> gpu_id;
};
ZEMBROOK_RECORD(RuntimeDevice, required<&R::id>("id"), required<&R::backend>("backend"),
                required<&R::description>("description"), optional_null<&R::total_bytes>("totalBytes"),
                optional_null<&R::free_bytes>("freeBytes"), optional_null<&R::gpu_id>("gpuId"));
ZEMBROOK_RECORD_IN_SOURCE(RuntimeDevice);

struct ComputerRuntime {
    std::string state;  // a fixed word
    std::optional<std::string> detail;
    std::vector<RuntimeDevice> devices;
};
ZEMBROOK_RECORD(ComputerRuntime, required<&R::state>("state"), optional_null<&R::detail>("detail"),
                required<&R::devices>("devices"));
ZEMBROOK_RECORD_IN_SOURCE(ComputerRuntime);

struct WindowsModelsFolder {
    std::string folder;
    bool exists = false;
    std::optional<std::string> probed;
    std::optional<bool> writable;
    std::optional<std::string> write_error;
    std::optional<bool> protected_by_controlled_folder_access;
    bool blocked_by_controlled_folder_access = false;
};
ZEMBROOK_RECORD(WindowsModelsFolder, required<&R::folder>("folder"), required<&R::exists>("exists"),
                optional_null<&R::probed>("probed"), optional_null<&R::writable>("writable"),
                optional_null<&R::write_error>("writeError"),
                optional_null<&R::protected_by_controlled_folder_access>("protectedByControlledFolderAccess"),
                required<&R::blocked_by_controlled_folder_access>("blockedByControlledFolderAccess"));
ZEMBROOK_RECORD_IN_SOURCE(WindowsModelsFolder);

struct WindowsFacts {
    std::optional<std::string> controlled_folder_access;
    std::optional<WindowsModelsFolder> models_folder;
    std::optional<bool> metered;
    std::optional<std::string> connection_cost;
    std::optional<bool> roaming, over_data_limit, approaching_data_limit;
};
ZEMBROOK_RECORD(WindowsFacts, optional_null<&R::controlled_folder_access>("controlledFolderAccess"),
                optional_null<&R::models_folder>("modelsFolder"), optional_null<&R::metered>("metered"),
                optional_null<&R::connection_cost>("connectionCost"), optional_null<&R::roaming>("roaming"),
                optional_null<&R::over_data_limit>("overDataLimit"),
                optional_null<&R::approaching_data_limit>("approachingDataLimit"));
ZEMBROOK_RECORD_IN_SOURCE(WindowsFacts);

struct GodotPlayMeasure {
    std::string project_root, project_name;
    std::uint64_t peak_bytes = 0, editor_bytes = 0, game_bytes = 0;
    std::optional<std::string> gpu_id;
    std::uint64_t measured_at_ms = 0, samples = 0;
};
ZEMBROOK_RECORD(GodotPlayMeasure, required<&R::project_root>("projectRoot"),
                required<&R::project_name>("projectName"), required<&R::peak_bytes>("peakBytes"),
                required<&R::editor_bytes>("editorBytes"), required<&R::game_bytes>("gameBytes"),
                optional_null<&R::gpu_id>("gpuId"), required<&R::measured_at_ms>("measuredAtMs"),
                required<&R::samples>("samples"));
ZEMBROOK_RECORD_IN_SOURCE(GodotPlayMeasure);

struct GodotMemory {
    std::optional<std::uint64_t> bytes;
    std::string basis;  // a fixed word: what `bytes` rests on
    std::optional<std::string> project_name;
    std::optional<std::uint64_t> measured_at_ms, largest_bytes;
    std::vector<GodotPlayMeasure> projects;
};
ZEMBROOK_RECORD(GodotMemory, optional_null<&R::bytes>("bytes"), required<&R::basis>("basis"),
                optional_null<&R::project_name>("projectName"), optional_null<&R::measured_at_ms>("measuredAtMs"),
                optional_null<&R::largest_bytes>("largestBytes"), required<&R::projects>("projects"));
ZEMBROOK_RECORD_IN_SOURCE(GodotMemory);

struct ComputerFacts {
    std::string platform;  // a fixed word
    std::uint64_t read_at_ms = 0;
    std::vector<ComputerGpu> gpus;
    std::optional<ComputerMemory> memory;
    std::vector<ComputerDrive> drives;
    std::optional<std::string> most_free_drive;
    ComputerRuntime runtime;
    std::optional<WindowsFacts> windows;
    GodotMemory godot;
};
ZEMBROOK_RECORD(ComputerFacts, required<&R::platform>("platform"), required<&R::read_at_ms>("readAtMs"),
                required<&R::gpus>("gpus"), optional_null<&R::memory>("memory"), required<&R::drives>("drives"),
                optional_null<&R::most_free_drive>("mostFreeDrive"), required<&R::runtime>("runtime"),
                optional_null<&R::windows>("windows"), required<&R::godot>("godot"));
ZEMBROOK_RECORD_IN_SOURCE(ComputerFacts);

// What trying to write into a game's folder found, merged into the
// properties of the events that report a failed game or editor start.
struct GameFolderProbeFacts {
    bool writable = false;
    std::string folder;
    std::optional<std::string> write_error;
    std::optional<std::string> probe_remove_error;
    bool under_documents = false;
    std::optional<std::string> controlled_folder_access;
};
ZEMBROOK_RECORD(GameFolderProbeFacts, required<&R::writable>("gameFolderWritable"),
                required<&R::folder>("gameFolderWriteFolder"), optional_omit<&R::write_error>("gameFolderWriteError"),
                optional_omit<&R::probe_remove_error>("gameFolderProbeRemoveError"),
                required<&R::under_documents>("gameFolderUnderDocuments"),
                optional_omit<&R::controlled_folder_access>("controlledFolderAccess"));
ZEMBROOK_RECORD_IN_SOURCE(GameFolderProbeFacts);

// The facts as a properties object, for a caller that merges its members
// after its own.
Json game_folder_probe_properties(const GameFolderProbeFacts& facts);

}  // namespace zembrook::codec
