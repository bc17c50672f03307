/*
 * Answers the image plugin's operations inside dispatch. "new" stores an Image in the calling web
 * view's resource table and returns its id. "rgba" and "size" find an image by its rid argument.
 * Building from encoded bytes or from a path always fails. Operations not named here return
 * NotHandled without an answer.
 */
#include "operations/image_plugin.hpp"

#include <boost/json/object.hpp>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "access/args.hpp"
#include "operations/image.hpp"
#include "shell/app.hpp"

namespace orvel::operations {
namespace {

namespace json = boost::json;

// The bytes as a JSON array of numbers, written directly: images are large
// and this is the whole answer.
access::Response byte_array(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  // Reserves up to three digits and a comma per byte plus two brackets, so the bytes 0, 255, 7
  // become [0,255,7] without the string growing.
  text.reserve(bytes.size() * 4 + 2);
  text += '[';
  // Four characters hold the longest byte value, 255.
  char digits[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) text += ',';
    const auto end = std::to_chars(digits, digits + sizeof digits, bytes[i]).ptr;
    text.append(digits, end);
  }
  text += ']';
  return access::JsonText{std::move(text)};
}

access::Response create(ResourceTables& tables, shell::App& app,
                        const access::PageRequest& request) {
  const access::Args args(request);
  auto rgba = args.required<std::vector<std::uint8_t>>("rgba");
  // Arguments are checked in order, and the first failure's message is the answer.
  if (!rgba) return access::error_message(rgba.message());
  auto width = args.required<std::uint32_t>("width");
  if (!width) return access::error_message(width.message());
  auto height = args.required<std::uint32_t>("height");
  if (!height) return access::error_message(height.message());
  // A table is only made for a web view that exists; this runs on the main
  // thread, where web views are destroyed, so it cannot go meanwhile.
  if (!app.webview_by_id(request.webview)) return access::error_message("webview not found");
  // The byte count is not checked against width and height here; pixels() does that for drawing.
  auto image = std::make_shared<Image>(std::move(rgba).value(), *width, *height);
  auto id = tables.webview(request.webview)->add(std::move(image));
  // Adding can fail, and its message becomes the answer.
  if (!id) return access::error_message(id.message());
  return access::ok_json(*id);
}

support::Result<std::shared_ptr<Image>> lookup(ResourceTables& tables,
                                               const access::PageRequest& request) {
  auto rid = access::Args(request).required<ResourceId>("rid");
  if (!rid) return std::move(rid).error();
  auto table = tables.find_webview(request.webview);
  // A web view that has no table yet gets the same error as an unknown id.
  if (!table) return invalid_resource_id(*rid);
  return table->get<Image>(*rid);
}

access::Response rgba(ResourceTables& tables, const access::PageRequest& request) {
  auto image = lookup(tables, request);
  if (!image) return access::error_message(image.message());
  // The stored bytes are returned as given, surplus included, not trimmed to pixels().
  return byte_array((*image)->rgba);
}

access::Response size(ResourceTables& tables, const access::PageRequest& request) {
  auto image = lookup(tables, request);
  if (!image) return access::error_message(image.message());
  // Answers, for example, {"width":2,"height":3}.
  return access::ok_json(json::object{{"width", (*image)->width}, {"height", (*image)->height}});
}

}  // namespace

access::Dispatch ImagePlugin::dispatch(access::Invocation& invocation) {
  const std::string& op = invocation.request.operation;
  const access::PageRequest& request = invocation.request;
  if (op == "new") {
    invocation.responder.respond(create(tables_, invocation.app, request));
  } else if (op == "from_bytes") {
    invocation.responder.respond(access::error_message(
        "building an image from encoded bytes is not supported in this build"));
  } else if (op == "from_path") {
    invocation.responder.respond(
        access::error_message("building an image from a file is not supported in this build"));
  } else if (op == "rgba") {
    invocation.responder.respond(rgba(tables_, request));
  } else if (op == "size") {
    invocation.responder.respond(size(tables_, request));
  } else {
    // Nothing is sent to the responder on this path.
    return access::Dispatch::NotHandled;
  }
  // Every named operation has answered by here.
  return access::Dispatch::Handled;
}

}  // namespace orvel::operations
