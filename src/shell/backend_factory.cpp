/*
 * Creates the backend for the requested kind; a value outside both enumerators falls through the
 * switch and yields nullptr.
 */
#include "shell/backend.hpp"

#include "shell/gtk/gtk_backend.hpp"
#include "shell/headless/headless_backend.hpp"

namespace orvel::shell {

std::unique_ptr<Backend> make_backend(BackendKind kind) {
  switch (kind) {
    case BackendKind::Gtk:
      return gtk::make_gtk_backend();
    case BackendKind::Headless:
      return std::make_unique<headless::HeadlessBackend>();
  }
  return nullptr;
}

}  // namespace orvel::shell
