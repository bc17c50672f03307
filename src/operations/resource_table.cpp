/*
 * Implements tables that map random ids to shared resources, and the set of tables kept for the
 * application, each window and each web view. add draws a candidate id outside the lock and
 * inserts only when no entry holds it, drawing again otherwise. Each table's lock covers only its
 * own map, and ResourceTables has a separate lock for its two maps of tables. Removal moves the
 * table's reference out to the caller, so a resource or a whole table is destroyed only after
 * every lock is released.
 */
#include "operations/resource_table.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace orvel::operations {

// getentropy fills the four bytes of the id in place; on failure errno's text becomes the error.
support::Result<ResourceId> draw_entropy_id() {
  ResourceId id = 0;
  if (::getentropy(&id, sizeof id) != 0) {
    return support::make_error("failed to draw a resource id: " +
                               std::generic_category().message(errno));
  }
  return id;
}

IdSource entropy_id_source() { return &draw_entropy_id; }

support::Error invalid_resource_id(ResourceId id) {
  return support::make_error("The resource id " + std::to_string(id) + " is invalid.");
}

// ---- ResourceTable ----------------------------------------------------------------

ResourceTable::ResourceTable(IdSource ids) : ids_(std::move(ids)) {}

// Each pass draws a new id and takes the lock only for the insert. try_emplace fails on an id that
// is already held, and the loop then draws again. A failing id source ends the loop with nothing
// added. `resource` is passed as an lvalue, so a failed attempt leaves it ready for the next pass.
support::Result<ResourceId> ResourceTable::add(std::shared_ptr<Resource> resource) {
  if (!resource) return support::make_error("no resource to add");
  for (;;) {
    auto id = ids_();  // outside the lock
    if (!id) return std::move(id).error();
    std::lock_guard lock(mutex_);
    if (entries_.try_emplace(*id, resource).second) return *id;
  }
}

std::shared_ptr<Resource> ResourceTable::find(ResourceId id) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second;
}

// The entry's reference is moved out before erase, so erasing destroys only an empty pointer while
// the lock is held.
std::shared_ptr<Resource> ResourceTable::take(ResourceId id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return nullptr;
  auto resource = std::move(it->second);
  entries_.erase(it);
  return resource;
}

bool ResourceTable::contains(ResourceId id) const {
  std::lock_guard lock(mutex_);
  return entries_.contains(id);
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// ---- ResourceTables ---------------------------------------------------------------

namespace {

// Returns a copy of the table pointer, so the table stays alive for the caller even if it is
// removed after the lock is released.
template <typename Map>
std::shared_ptr<ResourceTable> find_in(std::mutex& mutex, const Map& map,
                                       typename Map::key_type key) {
  std::lock_guard lock(mutex);
  auto it = map.find(key);
  return it == map.end() ? nullptr : it->second;
}

// map[key] inserts a null entry on first use, which is replaced before the lock is released, so
// two threads asking for the same owner get the same table.
template <typename Map>
std::shared_ptr<ResourceTable> find_or_make(std::mutex& mutex, Map& map, typename Map::key_type key,
                                            const IdSource& ids) {
  std::lock_guard lock(mutex);
  auto& table = map[key];
  if (!table) table = std::make_shared<ResourceTable>(ids);
  return table;
}

// extract unlinks the node, and its pointer is moved out, so the table's destructor runs at the
// caller, outside the lock.
template <typename Map>
std::shared_ptr<ResourceTable> remove_from(std::mutex& mutex, Map& map,
                                           typename Map::key_type key) {
  std::lock_guard lock(mutex);
  auto node = map.extract(key);
  return node ? std::move(node.mapped()) : nullptr;
}

}  // namespace

// ids_ is declared before application_, so the application's table is built from an initialized id
// source.
ResourceTables::ResourceTables(IdSource ids) : ids_(std::move(ids)), application_(ids_) {}

// A function-local static, created once on the first call; C++ makes that first initialization
// thread-safe.
ResourceTables& ResourceTables::global() {
  static ResourceTables tables;
  return tables;
}

std::shared_ptr<ResourceTable> ResourceTables::webview(shell::WebViewId webview) {
  return find_or_make(mutex_, webviews_, webview, ids_);
}

std::shared_ptr<ResourceTable> ResourceTables::window(shell::WindowId window) {
  return find_or_make(mutex_, windows_, window, ids_);
}

std::shared_ptr<ResourceTable> ResourceTables::find_webview(shell::WebViewId webview) const {
  return find_in(mutex_, webviews_, webview);
}

std::shared_ptr<ResourceTable> ResourceTables::find_window(shell::WindowId window) const {
  return find_in(mutex_, windows_, window);
}

// Example: an id held only by the application's table finds no web view or window entry (a missing
// table is not created), so the application's take removes it and the call succeeds.
support::Result<void> ResourceTables::close(shell::WebViewId webview, shell::WindowId window,
                                            ResourceId id) {
  // Each released reference goes at the end of its block, outside every lock.
  if (auto table = find_webview(webview)) {
    if (auto resource = table->take(id)) return support::success();
  }
  if (auto table = find_window(window)) {
    if (auto resource = table->take(id)) return support::success();
  }
  if (auto resource = application_.take(id)) return support::success();
  return invalid_resource_id(id);
}

void ResourceTables::drop_webview(shell::WebViewId webview) {
  auto table = remove_from(mutex_, webviews_, webview);
  table.reset();  // outside the lock
}

void ResourceTables::drop_window(shell::WindowId window) {
  auto table = remove_from(mutex_, windows_, window);
  table.reset();
}

}  // namespace orvel::operations
