// The library's one exported symbol, named by zembrook_webview.gdextension,
// and the initialization levels the engine runs.

#include <new>

#include "engine/binding.hpp"
#include "lib/web_view.hpp"

namespace zembrook::webview {
namespace {

// The cell the engine hands back to the level callbacks.
struct LibraryCell {
    gdx::LibraryPtr library = nullptr;
    bool core_done = false;
};

void run_level(LibraryCell& cell, gdx::InitLevel level) {
    if (level == gdx::kLevelScene) register_web_view_class(cell.library);
}

void initialize(void* userdata, gdx::InitLevel level) {
    if (!userdata) {
        engine::print_error("initialized without its library cell");
        return;
    }
    auto& cell = *static_cast<LibraryCell*>(userdata);
    if (level == gdx::kLevelCore) {
        cell.core_done = true;
        run_level(cell, gdx::kLevelCore);
    } else if (level == gdx::kLevelScene && !cell.core_done) {
        // The engine starts at the minimum level, Scene: the levels below run first.
        cell.core_done = true;
        run_level(cell, gdx::kLevelCore);
        run_level(cell, gdx::kLevelServers);
        run_level(cell, gdx::kLevelScene);
    } else {
        run_level(cell, level);
    }
}

void deinitialize(void* userdata, gdx::InitLevel level) {
    if (!userdata) return;
    auto* cell = static_cast<LibraryCell*>(userdata);
    if (level == gdx::kLevelScene) unregister_web_view_class(cell->library);
    if (level == gdx::kLevelCore) delete cell;
}

}  // namespace
}  // namespace zembrook::webview

extern "C" __attribute__((visibility("default"))) zembrook::webview::gdx::Boolean zembrook_webview_init(
    zembrook::webview::gdx::GetProcAddressFn get_proc_address, zembrook::webview::gdx::LibraryPtr library,
    zembrook::webview::gdx::Initialization* initialization) {
    using namespace zembrook::webview;
    if (!initialization || !engine::load_api(get_proc_address)) return 0;
    auto* cell = new (std::nothrow) LibraryCell{library};
    if (!cell) {
        engine::print_error("could not keep the library handle");
        return 0;
    }
    initialization->minimum_level = gdx::kLevelScene;
    initialization->userdata = cell;
    initialization->initialize = &initialize;
    initialization->deinitialize = &deinitialize;
    return 1;
}
