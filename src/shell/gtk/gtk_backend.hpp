// GTK 3 + WebKitGTK 4.1 backend. This header includes no toolkit header.
#pragma once

#include <memory>

#include "shell/backend.hpp"

namespace orvel::shell::gtk {

std::unique_ptr<Backend> make_gtk_backend();

}  // namespace orvel::shell::gtk
