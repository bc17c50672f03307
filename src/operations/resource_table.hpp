// Resource tables: the native objects the page holds by resource id
// (images now, menu objects later). There is one table per web view, one
// per window and one for the application.
//
// A resource id is 32 random bits from the operating system's entropy
// source, drawn again while the receiving table already holds it, so ids are
// neither sequential nor reused while held. An entropy failure fails the
// insert and adds nothing.
//
// Resources are shared objects: a table holds one reference, and anything
// else (a platform menu that shows a menu item, an operation in flight) may
// hold more. Removing a resource, or dropping a table, releases only the
// table's references; an object goes when its last holder lets go.
//
// Threading: any thread. Each table has its own lock, held only while an
// entry is inserted, looked up or removed; a resource is never destroyed
// and no id source is called while a lock is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "shell/types.hpp"
#include "support/result.hpp"

namespace orvel::operations {

using ResourceId = std::uint32_t;

// Base of every object held in a resource table. Typed lookups test the
// dynamic type, so each kind of resource is its own class.
class Resource {
 public:
  virtual ~Resource() = default;
};

// Draws one candidate id, or fails.
using IdSource = std::function<support::Result<ResourceId>()>;

// Four bytes from getentropy.
support::Result<ResourceId> draw_entropy_id();
IdSource entropy_id_source();

// "The resource id {id} is invalid."
support::Error invalid_resource_id(ResourceId id);

class ResourceTable {
 public:
  explicit ResourceTable(IdSource ids = entropy_id_source());
  ResourceTable(const ResourceTable&) = delete;
  ResourceTable& operator=(const ResourceTable&) = delete;

  // Adds the resource under a fresh id. Fails (adding nothing) when the id
  // source fails or the resource is null.
  support::Result<ResourceId> add(std::shared_ptr<Resource> resource);

  // The resource under `id`, or null.
  std::shared_ptr<Resource> find(ResourceId id) const;

  // The resource under `id` as a T; "The resource id {} is invalid." when
  // the id is missing or holds another kind.
  template <typename T>
  support::Result<std::shared_ptr<T>> get(ResourceId id) const {
    auto typed = std::dynamic_pointer_cast<T>(find(id));
    if (!typed) return invalid_resource_id(id);
    return typed;
  }

  // Removes the entry and hands back the table's reference (null when the
  // id is missing). The caller's copy goes outside the lock.
  std::shared_ptr<Resource> take(ResourceId id);

  bool contains(ResourceId id) const;
  std::size_t size() const;

 private:
  IdSource ids_;
  mutable std::mutex mutex_;
  std::unordered_map<ResourceId, std::shared_ptr<Resource>> entries_;
};

// Every table of the running application: the application's own, and one
// per window and per web view, created on first use and dropped with their
// owner. The map of tables has its own lock, held only to find, insert or
// remove a table.
class ResourceTables {
 public:
  explicit ResourceTables(IdSource ids = entropy_id_source());
  ResourceTables(const ResourceTables&) = delete;
  ResourceTables& operator=(const ResourceTables&) = delete;

  // The tables the running program uses.
  static ResourceTables& global();

  // The owner's table, created when it has none. Ask only for an owner that
  // exists (on the main thread, or with the owner known to be alive): a
  // table created for an owner that is already gone stays until drop_*.
  std::shared_ptr<ResourceTable> webview(shell::WebViewId webview);
  std::shared_ptr<ResourceTable> window(shell::WindowId window);
  ResourceTable& application() { return application_; }

  // The owner's table if it has one, else null; creates nothing.
  std::shared_ptr<ResourceTable> find_webview(shell::WebViewId webview) const;
  std::shared_ptr<ResourceTable> find_window(shell::WindowId window) const;

  // Removes `id` from the web view's table, else the window's, else the
  // application's; "The resource id {} is invalid." when none holds it.
  support::Result<void> close(shell::WebViewId webview, shell::WindowId window, ResourceId id);

  // The owner is gone: its table goes, and with it every resource that only
  // the table held.
  void drop_webview(shell::WebViewId webview);
  void drop_window(shell::WindowId window);

 private:
  IdSource ids_;
  ResourceTable application_;
  mutable std::mutex mutex_;  // guards the two maps, not the tables
  std::map<shell::WebViewId, std::shared_ptr<ResourceTable>> webviews_;
  std::map<shell::WindowId, std::shared_ptr<ResourceTable>> windows_;
};

}  // namespace orvel::operations
