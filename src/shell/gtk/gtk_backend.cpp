#include "shell/gtk/gtk_backend.hpp"

namespace orvel::shell::gtk {

std::unique_ptr<Backend> make_gtk_backend() { return nullptr; }

}  // namespace orvel::shell::gtk
