// GTK 3 + WebKitGTK 4.1 backend. This header includes no toolkit header.
#pragma once

#include <memory>

#include "shell/backend.hpp"

namespace orvel::shell::gtk {

std::unique_ptr<Backend> make_gtk_backend();

// For end-to-end tests and diagnostics: the GtkWindow* and WebKitWebView*
// behind an id, or nullptr when the id is unknown or the backend is not the
// GTK backend. Main thread.
void* native_window(const Backend& backend, WindowId window);
void* native_webview(const Backend& backend, WebViewId webview);

}  // namespace orvel::shell::gtk
