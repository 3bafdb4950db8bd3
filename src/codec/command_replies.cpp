#include "codec/command_replies.hpp"
#include "codec/command_requests.hpp"
#include "codec/dock_ask.hpp"
#include "codec/page_answers.hpp"
#include "codec/godot_engine_entry.hpp"

namespace zembrook::codec {

Json game_folder_probe_properties(const GameFolderProbeFacts& facts) { return to_json(facts); }

}  // namespace zembrook::codec

// The codecs of the records command_replies.hpp declares.
namespace zembrook::codec {
ZEMBROOK_RECORD_CODEC(NewGamesFolderChoice);
ZEMBROOK_RECORD_CODEC(RepositoryOpenReply);
ZEMBROOK_RECORD_CODEC(ButlerReadyReply);
ZEMBROOK_RECORD_CODEC(ItchioPage);
ZEMBROOK_RECORD_CODEC(ItchioGameReply);
ZEMBROOK_RECORD_CODEC(ItchioPushReply);
ZEMBROOK_RECORD_CODEC(DiscordPostReply);
ZEMBROOK_RECORD_CODEC(DiscordWebhookReply);
ZEMBROOK_RECORD_CODEC(GithubPublishReply);
ZEMBROOK_RECORD_CODEC(CreatorZipReply);
ZEMBROOK_RECORD_CODEC(CommitReply);
ZEMBROOK_RECORD_CODEC(ConflictFileEntry);
ZEMBROOK_RECORD_CODEC(BrowserHostReply);
ZEMBROOK_RECORD_CODEC(GpuMemoryProcess);
ZEMBROOK_RECORD_CODEC(GpuMemory);
ZEMBROOK_RECORD_CODEC(OllamaLoadedModel);
ZEMBROOK_RECORD_CODEC(OllamaStatus);
ZEMBROOK_RECORD_CODEC(GpuMemoryReply);
ZEMBROOK_RECORD_CODEC(ModelHeader);
ZEMBROOK_RECORD_CODEC(ModelProblem);
ZEMBROOK_RECORD_CODEC(FoundModel);
ZEMBROOK_RECORD_CODEC(ModelStore);
ZEMBROOK_RECORD_CODEC(FoundModelsReply);
ZEMBROOK_RECORD_CODEC(RemovedFromListReply);
ZEMBROOK_RECORD_CODEC(ProjectWithin);
ZEMBROOK_RECORD_CODEC(ExternalStageSnippets);
ZEMBROOK_RECORD_CODEC(ExternalStageProbeResult);
ZEMBROOK_RECORD_CODEC(SetAsideNotice);
ZEMBROOK_RECORD_CODEC(ComputerGpu);
ZEMBROOK_RECORD_CODEC(ComputerMemory);
ZEMBROOK_RECORD_CODEC(ComputerDrive);
ZEMBROOK_RECORD_CODEC(RuntimeDevice);
ZEMBROOK_RECORD_CODEC(ComputerRuntime);
ZEMBROOK_RECORD_CODEC(WindowsModelsFolder);
ZEMBROOK_RECORD_CODEC(WindowsFacts);
ZEMBROOK_RECORD_CODEC(GodotPlayMeasure);
ZEMBROOK_RECORD_CODEC(GodotMemory);
ZEMBROOK_RECORD_CODEC(ComputerFacts);
ZEMBROOK_RECORD_CODEC(GameFolderProbeFacts);
}  // namespace zembrook::codec

// The codecs of the records command_requests.hpp declares.
namespace zembrook::codec {
ZEMBROOK_RECORD_CODEC(PluginInstallAddon);
ZEMBROOK_RECORD_CODEC(PluginInstallRequest);
ZEMBROOK_RECORD_CODEC(TemplateCreateRequest);
}  // namespace zembrook::codec

// The codecs of the records dock_ask.hpp declares.
namespace zembrook::codec {
ZEMBROOK_RECORD_CODEC(DockAskVideoRun);
ZEMBROOK_RECORD_CODEC(DockAskTurn);
ZEMBROOK_RECORD_CODEC(DockAsk);
}  // namespace zembrook::codec

// The codecs of the records page_answers.hpp declares.
namespace zembrook::codec {
ZEMBROOK_RECORD_CODEC(OpenProjectLink);
ZEMBROOK_RECORD_CODEC(ItchioGame);
ZEMBROOK_RECORD_CODEC(UnloadedNative);
}  // namespace zembrook::codec

// The codecs of the records godot_engine_entry.hpp declares.
namespace zembrook::codec {
ZEMBROOK_RECORD_CODEC(GodotEngineEntry);
}  // namespace zembrook::codec
