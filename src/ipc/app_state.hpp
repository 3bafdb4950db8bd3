#pragma once
// The managed application state, as command bodies below the application
// layer see it. Start-up (src/app) builds the one concrete state, derived from
// this class, in its setup hook and places it under the window shell's
// management; the dispatcher hands it to every command that takes `AppState`.
//
// What an area keeps for the life of the application lives in that area's own
// service object (a class derived from `ipc::AreaService`), which the
// application state owns. A command body names the service as a parameter
// (`StorageService&`) and the dispatcher injects it by its type, so this
// interface never grows a method per area.

#include <filesystem>
#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>

namespace zembrook {

namespace ipc {

// The base of every area's service object; a body parameter of a type
// derived from it is injected, never read from the payload.
class AreaService {
public:
    virtual ~AreaService() = default;
};

// The area services of one application, by their types. Filled by start-up
// before the state is managed and only read afterwards, so it takes no lock.
class ServiceSet {
public:
    template <class T>
    void add(std::shared_ptr<T> service) {
        static_assert(std::is_base_of_v<AreaService, T>, "an area service derives from ipc::AreaService");
        services_[std::type_index(typeid(T))] = std::move(service);
    }
    template <class T>
    T* find() const {
        return static_cast<T*>(find(typeid(T)));
    }
    AreaService* find(const std::type_info& type) const {
        auto it = services_.find(std::type_index(type));
        return it == services_.end() ? nullptr : it->second.get();
    }

private:
    std::map<std::type_index, std::shared_ptr<AreaService>> services_;
};

}  // namespace ipc

class AppState {
public:
    virtual ~AppState() = default;

    // local-state-v1.sqlite3: every blocking job opens its own connection here.
    virtual std::filesystem::path local_db_path() const = 0;
    // The program's data folder.
    virtual std::filesystem::path data_folder() const = 0;
    // The areas' service objects.
    virtual const ipc::ServiceSet& services() const = 0;

    template <class T>
    T* service() const {
        return services().find<T>();
    }
};

}  // namespace zembrook
