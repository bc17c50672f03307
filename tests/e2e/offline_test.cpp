// The offline page in the real engine: the main window's address is a
// loopback port where nothing listens; the page that takes its place names
// the address and the reason, and loads the address once a server answers
// there, by its Try Again button or when the network comes back.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "harness.hpp"
#include "main/offline_page.hpp"

namespace orvel::e2e {
namespace {

// A loopback port with nothing listening on it (bound, then closed again).
std::uint16_t closed_port() {
  GSocket* socket =
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  if (socket == nullptr) return 0;
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* any_port = g_inet_socket_address_new(loopback, 0);
  std::uint16_t port = 0;
  if (g_socket_bind(socket, any_port, FALSE, nullptr)) {
    GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
    if (bound != nullptr) {
      port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
      g_object_unref(bound);
    }
  }
  g_socket_close(socket, nullptr);
  g_object_unref(any_port);
  g_object_unref(loopback);
  g_object_unref(socket);
  return port;
}

// The hosted application, once it is up: one page on the given port.
class LateServer {
 public:
  explicit LateServer(std::uint16_t port) : port_(port) {}
  ~LateServer() {
    if (server_ != nullptr) {
      soup_server_disconnect(server_);
      g_object_unref(server_);
    }
  }
  bool start() {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(
        server_, nullptr,
        [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
          static const char kPage[] = "<!doctype html><title>Hosted Orvel</title><p>back";
          soup_server_message_set_status(message, 200, nullptr);
          soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, kPage,
                                           sizeof kPage - 1);
        },
        nullptr, nullptr);
    GError* error = nullptr;
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, port_);
    const bool ok = soup_server_listen(server_, address, static_cast<SoupServerListenOptions>(0),
                                       &error) != FALSE;
    g_object_unref(address);
    g_object_unref(loopback);
    if (!ok) {
      ADD_FAILURE() << "cannot listen on " << port_ << ": " << error->message;
      g_error_free(error);
    }
    return ok;
  }

 private:
  std::uint16_t port_;
  SoupServer* server_ = nullptr;
};

struct Offline {
  Harness harness;
  std::string address;
  OpenedWindow window;

  bool open() {
    const std::uint16_t port = closed_port();
    if (port == 0) return false;
    address = "http://127.0.0.1:" + std::to_string(port) + "/";
    main::install_offline_page(harness.app());
    window = harness.open(main_like_definition(), "", {}, address);
    return window && shows_offline_page();
  }

  bool shows_offline_page() {
    return spin_until([&] {
      auto shown = harness.eval_json(window.view,
                                     "return document.body !== null && "
                                     "document.body.hasAttribute('data-orvel-offline');");
      return shown && *shown == "true";
    });
  }

  bool shows_hosted_page() {
    return spin_until([&] {
      auto title = harness.eval_json(window.view, "return document.title;");
      return title && *title == R"("Hosted Orvel")";
    });
  }
};

TEST(OfflinePage, NamesTheAddressAndTheReasonAndTryAgainLoadsItOnceItAnswers) {
  Offline o;
  ASSERT_TRUE(o.open());
  // In the failed address's place: the window still names the address, and
  // the page has no more of the bridge than that address's pages have (the
  // engine gives it an opaque origin and no page scripts).
  EXPECT_STREQ(webkit_web_view_get_uri(o.window.view), o.address.c_str());
  const std::string origin = o.address.substr(0, o.address.size() - 1);
  EXPECT_EQ(o.harness.eval_json(o.window.view,
                                "return typeof window.__TARVIK_INTERNALS__ === 'undefined' || "
                                "location.origin === '" +
                                    origin + "';"),
            "true");
  EXPECT_EQ(
      o.harness.eval_json(o.window.view, "return document.getElementById('address').textContent;"),
      "\"" + o.address + "\"");
  auto reason =
      o.harness.eval_json(o.window.view, "return document.getElementById('reason').textContent;");
  ASSERT_TRUE(reason.has_value());
  const bool plain = reason->find("refused the connection") != std::string::npos ||
                     reason->find("not connected to a network") != std::string::npos;
  EXPECT_TRUE(plain) << *reason;

  // Try Again while the address still does not answer: the page comes back.
  ASSERT_TRUE(o.harness.eval_json(o.window.view, "document.getElementById('retry').click();"));
  ASSERT_TRUE(o.harness.wait_for_load(o.window, 3));
  ASSERT_TRUE(o.shows_offline_page());

  LateServer server(static_cast<std::uint16_t>(std::stoi(o.address.substr(17))));
  ASSERT_TRUE(server.start());
  const auto [x, y] = Harness::webview_offset(o.window);
  auto button = o.harness.eval_json(
      o.window.view,
      "const r = document.getElementById('retry').getBoundingClientRect();"
      "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];");
  ASSERT_TRUE(button.has_value());
  int bx = 0, by = 0;
  ASSERT_EQ(std::sscanf(button->c_str(), "[%d,%d]", &bx, &by), 2);
  ASSERT_TRUE(o.harness.click(o.window.gtk_window, x + bx, y + by));
  EXPECT_TRUE(o.shows_hosted_page());
}

TEST(OfflinePage, ReloadsByItselfWhenTheNetworkComesBack) {
  Offline o;
  ASSERT_TRUE(o.open());
  LateServer server(static_cast<std::uint16_t>(std::stoi(o.address.substr(17))));
  ASSERT_TRUE(server.start());
  // What GLib's network monitor says when a connection comes up.
  g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE);
  EXPECT_TRUE(o.shows_hosted_page());
}

TEST(OfflinePage, AServerErrorPageIsShownAsItIs) {
  Harness harness;
  main::install_offline_page(harness.app());
  // No page served at this path: the test server answers 404 with its own page.
  OpenedWindow window = harness.open(main_like_definition(), "/missing");
  ASSERT_TRUE(window);
  ASSERT_TRUE(harness.wait_for_load(window));
  EXPECT_EQ(harness.eval_json(window.view,
                              "return document.body !== null && "
                              "document.body.hasAttribute('data-orvel-offline');"),
            "false");
}

}  // namespace
}  // namespace orvel::e2e
