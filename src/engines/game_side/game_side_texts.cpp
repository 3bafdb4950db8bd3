#include "engines/game_side/game_side_texts.hpp"

#include <array>

extern "C" {
extern const unsigned char kGameSidePlayShell_start[], kGameSidePlayShell_end[];
extern const unsigned char kGameSidePlayAgent_start[], kGameSidePlayAgent_end[];
extern const unsigned char kGameSideModule_codec_start[], kGameSideModule_codec_end[];
extern const unsigned char kGameSideModule_condition_start[], kGameSideModule_condition_end[];
extern const unsigned char kGameSideModule_signals_start[], kGameSideModule_signals_end[];
extern const unsigned char kGameSideModule_tree_start[], kGameSideModule_tree_end[];
extern const unsigned char kGameSideModule_pictures_start[], kGameSideModule_pictures_end[];
extern const unsigned char kGameSideModule_eval_start[], kGameSideModule_eval_end[];
extern const unsigned char kGameSideModule_input_start[], kGameSideModule_input_end[];
extern const unsigned char kGameSideModule_time_start[], kGameSideModule_time_end[];
extern const unsigned char kGameSideModule_steer_start[], kGameSideModule_steer_end[];
extern const unsigned char kGameSideModule_controls_start[], kGameSideModule_controls_end[];
extern const unsigned char kGameSideModule_stats_start[], kGameSideModule_stats_end[];
extern const unsigned char kGameSideModule_audio_start[], kGameSideModule_audio_end[];
extern const unsigned char kGameSideModule_tune_start[], kGameSideModule_tune_end[];
extern const unsigned char kGameSideModule_path_start[], kGameSideModule_path_end[];
extern const unsigned char kGameSideModule_verify_start[], kGameSideModule_verify_end[];
extern const unsigned char kGameSideModule_exits_start[], kGameSideModule_exits_end[];
extern const unsigned char kGameSideSettingsApplier_start[], kGameSideSettingsApplier_end[];
extern const unsigned char kGameSideVideoAutopilot_start[], kGameSideVideoAutopilot_end[];
extern const unsigned char kGameSideProbe_start[], kGameSideProbe_end[];
extern const unsigned char kGameSideIdiom_typed_dictionary_start[], kGameSideIdiom_typed_dictionary_end[];
extern const unsigned char kGameSideIdiom_get_gravity_start[], kGameSideIdiom_get_gravity_end[];
extern const unsigned char kGameSideIdiom_screen_relative_start[], kGameSideIdiom_screen_relative_end[];
extern const unsigned char kGameSideIdiom_tile_map_layer_start[], kGameSideIdiom_tile_map_layer_end[];
extern const unsigned char kGameSideIdiom_is_not_start[], kGameSideIdiom_is_not_end[];
extern const unsigned char kGameSideIdiom_look_at_modifier_start[], kGameSideIdiom_look_at_modifier_end[];
extern const unsigned char kGameSideIdiom_variadic_start[], kGameSideIdiom_variadic_end[];
extern const unsigned char kGameSideIdiom_two_bone_ik_start[], kGameSideIdiom_two_bone_ik_end[];
extern const unsigned char kGameSideBuilderNative_start[], kGameSideBuilderNative_end[];
extern const unsigned char kGameSideReadModel_start[], kGameSideReadModel_end[];
}

namespace zembrook::engines {
namespace {

std::string_view bytes_between(const unsigned char* start, const unsigned char* end) {
    return {reinterpret_cast<const char*>(start), static_cast<std::size_t>(end - start)};
}

#define ZEMBROOK_TEXT(name, symbol) GameSideText{name, bytes_between(symbol##_start, symbol##_end)}

const std::array kTexts = {
    ZEMBROOK_TEXT("play_shell", kGameSidePlayShell),
    ZEMBROOK_TEXT("play_agent", kGameSidePlayAgent),
    ZEMBROOK_TEXT("codec.gd", kGameSideModule_codec),
    ZEMBROOK_TEXT("condition.gd", kGameSideModule_condition),
    ZEMBROOK_TEXT("signals.gd", kGameSideModule_signals),
    ZEMBROOK_TEXT("tree.gd", kGameSideModule_tree),
    ZEMBROOK_TEXT("pictures.gd", kGameSideModule_pictures),
    ZEMBROOK_TEXT("eval.gd", kGameSideModule_eval),
    ZEMBROOK_TEXT("input.gd", kGameSideModule_input),
    ZEMBROOK_TEXT("time.gd", kGameSideModule_time),
    ZEMBROOK_TEXT("steer.gd", kGameSideModule_steer),
    ZEMBROOK_TEXT("controls.gd", kGameSideModule_controls),
    ZEMBROOK_TEXT("stats.gd", kGameSideModule_stats),
    ZEMBROOK_TEXT("audio.gd", kGameSideModule_audio),
    ZEMBROOK_TEXT("tune.gd", kGameSideModule_tune),
    ZEMBROOK_TEXT("path.gd", kGameSideModule_path),
    ZEMBROOK_TEXT("verify.gd", kGameSideModule_verify),
    ZEMBROOK_TEXT("exits.gd", kGameSideModule_exits),
    ZEMBROOK_TEXT("settings_applier", kGameSideSettingsApplier),
    ZEMBROOK_TEXT("video_autopilot", kGameSideVideoAutopilot),
    ZEMBROOK_TEXT("probe", kGameSideProbe),
    ZEMBROOK_TEXT("typed_dictionary", kGameSideIdiom_typed_dictionary),
    ZEMBROOK_TEXT("get_gravity", kGameSideIdiom_get_gravity),
    ZEMBROOK_TEXT("screen_relative", kGameSideIdiom_screen_relative),
    ZEMBROOK_TEXT("tile_map_layer", kGameSideIdiom_tile_map_layer),
    ZEMBROOK_TEXT("is_not", kGameSideIdiom_is_not),
    ZEMBROOK_TEXT("look_at_modifier", kGameSideIdiom_look_at_modifier),
    ZEMBROOK_TEXT("variadic", kGameSideIdiom_variadic),
    ZEMBROOK_TEXT("two_bone_ik", kGameSideIdiom_two_bone_ik),
    ZEMBROOK_TEXT("builder_native", kGameSideBuilderNative),
};

constexpr std::array<std::string_view, 16> kModules = {
    "codec.gd", "condition.gd", "signals.gd", "tree.gd", "pictures.gd", "eval.gd", "input.gd", "time.gd", "steer.gd", "controls.gd", "stats.gd", "audio.gd", "tune.gd", "path.gd", "verify.gd", "exits.gd",
};

constexpr std::array<std::string_view, 8> kIdioms = {
    "typed_dictionary", "get_gravity", "screen_relative", "tile_map_layer", "is_not", "look_at_modifier", "variadic", "two_bone_ik",
};

}  // namespace

std::span<const GameSideText> game_side_texts() { return kTexts; }

std::string_view game_side_text(std::string_view name) {
    for (const auto& text : kTexts)
        if (text.name == name) return text.bytes;
    return {};
}

std::span<const std::string_view> play_agent_module_files() { return kModules; }

std::span<const std::string_view> probe_idiom_names() { return kIdioms; }

std::string_view read_model_script() { return bytes_between(kGameSideReadModel_start, kGameSideReadModel_end); }

}  // namespace zembrook::engines
