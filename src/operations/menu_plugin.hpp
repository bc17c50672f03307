// Plugin "menu": the page builds menus, submenus and items, keeps them as
// resource ids, changes them, pops them up and installs them as the
// application menu or a window's menu. Activating an item sends its menu
// id over the channel registered for that id.
//
// Threading: dispatch runs on the main thread, and so does all work on
// menu objects; "popup", "set_as_app_menu" and "set_as_window_menu" answer
// later from the main loop. The menu-id → channel map has its own lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "access/plugin.hpp"
#include "bridge/channel.hpp"
#include "operations/menu_objects.hpp"
#include "support/result.hpp"

namespace orvel::operations {

// Where menu objects and images are kept for the page.
class MenuResources {
 public:
  virtual ~MenuResources() = default;
  // Adds the object to the calling web view's table under a new resource id.
  virtual support::Result<std::uint32_t> add(const access::PageRequest& request,
                                             std::shared_ptr<MenuObject> object) = 0;
  // The object of that kind under `rid` in the calling web view's table;
  // "The resource id {} is invalid." otherwise.
  virtual support::Result<std::shared_ptr<MenuObject>> find(const access::PageRequest& request,
                                                            std::uint32_t rid, MenuKind kind) = 0;
  // The pixels of an image resource of the calling web view.
  virtual support::Result<shell::MenuImage> image(const access::PageRequest& request,
                                                  std::uint32_t rid) = 0;
};

// The calling web view's table among `tables` (which must outlive it).
std::shared_ptr<MenuResources> make_menu_resources(
    ResourceTables& tables = ResourceTables::global());

// Menu id → the channel that hears of that item's activation. The menu
// object owns its channel; the map only refers to it, so a closed object's
// channel ends and its entry goes. A later registration of the same id
// replaces the entry. Any thread.
class MenuChannels {
 public:
  void set(const std::string& id, const std::shared_ptr<bridge::Channel>& channel);
  // Sends the id over its channel; false when none is registered or its
  // object is gone.
  bool deliver(const std::string& id);

 private:
  std::mutex mutex_;
  std::map<std::string, std::weak_ptr<bridge::Channel>> channels_;  // guarded by mutex_
  std::size_t after_sweep_ = 0;                                     // guarded by mutex_
};

class MenuPlugin final : public access::Plugin {
 public:
  explicit MenuPlugin(std::shared_ptr<MenuResources> resources = make_menu_resources());
  ~MenuPlugin() override;

  std::string_view name() const override { return "menu"; }
  access::Dispatch dispatch(access::Invocation& invocation) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace orvel::operations
