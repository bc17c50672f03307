/*
 * Tests the JSON image argument reader, the pixel check on Image, and the image and resource
 * operations called through a test rig. read_image() accepts a resource id or an {rgba, width,
 * height} object. It gives distinct errors for paths and raw bytes, and one generic error for
 * anything else. Images live in resource tables, one per web view, one per window and one for the
 * application, all reached through a ResourceTables object that both plugins share. The image
 * plugin creates and reads entries, and the resources plugin closes them.
 */
#include "operations/image.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <memory>
#include <string>

#include "operations/image_plugin.hpp"
#include "operations/resources_plugin.hpp"
#include "operations_rig.hpp"

namespace orvel {
namespace {

namespace json = boost::json;
using operations::Image;
using operations::ResourceTable;

// A resource of another kind, so a lookup that needs an Image rejects its id even though the id
// exists.
struct NotAnImage : operations::Resource {};

// A string is reported as a file path even when empty. An array of byte values is reported as raw
// bytes. A u32 integer is read as an id. Values out of those ranges, such as "[256]" or
// 4294967296, fit no form and get the untagged message rather than a byte or id error.
TEST(ImageReader, TriesPathBytesIdAndObjectInThatOrder) {
  ResourceTable table;
  auto held = std::make_shared<Image>(std::vector<std::uint8_t>{1, 2, 3, 4}, 1, 1);
  const auto image_id = *table.add(held);
  const auto other_id = *table.add(std::make_shared<NotAnImage>());

  // The one message for any value that matches none of the accepted forms.
  const std::string untagged = "data did not match any variant of untagged enum JsImage";
  struct Case {
    std::string json;
    std::string error;  // empty: read
  };
  const Case cases[] = {
      {R"("icon.png")", "expected RGBA image data, found a file path"},
      {R"("")", "expected RGBA image data, found a file path"},
      {"[137, 80, 78, 71]", "expected RGBA image data, found raw bytes"},
      {"[]", "expected RGBA image data, found raw bytes"},
      {std::to_string(image_id), ""},
      {std::to_string(other_id), "The resource id " + std::to_string(other_id) + " is invalid."},
      {"4294967295", "The resource id 4294967295 is invalid."},
      {R"({"rgba": [9, 9, 9, 9], "width": 1, "height": 1, "extra": true})", ""},
      {R"({"rgba": [], "width": 5, "height": 5})", ""},  // used unchanged, however short
      // Fits no form:
      {"[256]", untagged},
      {"[1, -1]", untagged},
      {"4294967296", untagged},
      {"-1", untagged},
      {"1.5", untagged},
      {"null", untagged},
      {"true", untagged},
      {R"({"width": 1, "height": 1})", untagged},
      {R"({"rgba": [1], "width": -1, "height": 1})", untagged},
      {R"({"rgba": "AAAA", "width": 1, "height": 1})", untagged},
  };
  // An empty expected error means the read must succeed.
  for (const auto& c : cases) {
    auto image = operations::read_image(json::parse(c.json), table);
    if (c.error.empty()) {
      EXPECT_TRUE(image) << c.json << ": " << (image ? "" : image.message());
    } else {
      ASSERT_FALSE(image) << c.json;
      EXPECT_EQ(image.message(), c.error) << c.json;
    }
  }

  // The id form hands out the held image itself; the object form a new one
  // with the bytes as sent.
  EXPECT_EQ(operations::read_image(json::value(image_id), table)->get(), held.get());
  // Two bytes for a 3x4 image are accepted here; reading never checks the byte count against the
  // size.
  auto made =
      operations::read_image(json::parse(R"({"rgba": [1, 2], "width": 3, "height": 4})"), table);
  ASSERT_TRUE(made);
  EXPECT_EQ((*made)->rgba, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ((*made)->width, 3u);
  EXPECT_EQ((*made)->height, 4u);
}

// pixels() needs at least width*height*4 bytes and returns exactly that many, pointing into rgba
// rather than a copy. For example, 20 bytes at 2x2 yield 16, and a 0x7 image needs none.
TEST(ImagePixels, ARendererGetsExactlyTheAreaOrAnError) {
  struct Case {
    std::size_t bytes;
    std::uint32_t width, height;
    bool ok;
  };
  const Case cases[] = {
      {16, 2, 2, true},
      {20, 2, 2, true},  // surplus left out
      {15, 2, 2, false},
      {0, 1, 1, false},
      {0, 0, 7, true},
      {4, 0xFFFFFFFFu, 0xFFFFFFFFu, false},  // an area whose byte count overflows
  };
  for (const auto& c : cases) {
    // Every byte is 7 here; only the count matters.
    Image image(std::vector<std::uint8_t>(c.bytes, 7), c.width, c.height);
    auto pixels = image.pixels();
    ASSERT_EQ(pixels.ok(), c.ok) << c.bytes << " bytes, " << c.width << "x" << c.height;
    if (c.ok) {
      EXPECT_EQ(pixels->size(), std::size_t{c.width} * c.height * 4);
      EXPECT_EQ(pixels->data(), image.rgba.data());
    }
  }
  // A 2x1 image needs 2*4 = 8 bytes, so 3 bytes fail with this message.
  EXPECT_EQ(Image({1, 2, 3}, 2, 1).pixels().message(),
            "a 2x1 image needs 2 pixels of RGBA data (4 bytes each), found 3 bytes");
}

// Both plugins share one ResourceTables, so an image made by "new" can be closed through "close".
class ImageOperations : public testing::Test {
 protected:
  test::OperationsRig rig;
  operations::ResourceTables tables;
  operations::ImagePlugin images{tables};
  operations::ResourcesPlugin resources{tables};

  // Sends "new" as the given web view and returns the answer's text, the new resource id in JSON.
  std::string create(const shell::WebViewInfo& from, json::value rgba, int width, int height) {
    auto answer = rig.call(images, from, "new",
                           json::object{{"rgba", rgba}, {"width", width}, {"height", height}});
    EXPECT_TRUE(answer.ok) << answer;
    return answer.text;
  }
};

// The first close answers "null". A second close, or "size" on the closed id, gets the same
// invalid-id text, so closing removed the entry.
TEST_F(ImageOperations, NewSizeRgbaThenCloseTwice) {
  const std::string rid = create(rig.main, json::array{1, 2, 3, 4, 5, 6, 7, 8}, 2, 1);
  const json::value id = json::parse(rid);
  ASSERT_TRUE(id.is_number());

  auto size = rig.call(images, rig.main, "size", json::object{{"rid", id}});
  EXPECT_EQ(size.text, R"({"width":2,"height":1})");
  auto bytes = rig.call(images, rig.main, "rgba", json::object{{"rid", id}});
  EXPECT_EQ(bytes.text, "[1,2,3,4,5,6,7,8]");

  EXPECT_EQ(rig.call(resources, rig.main, "close", json::object{{"rid", id}}).text, "null");
  auto again = rig.call(resources, rig.main, "close", json::object{{"rid", id}});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.text, "The resource id " + rid + " is invalid.");
  EXPECT_EQ(rig.call(images, rig.main, "size", json::object{{"rid", id}}).text, again.text);
}

// An id is found only in the calling web view's table and only if it holds an Image. A 0x0 image
// with empty rgba reads back as "[]".
TEST_F(ImageOperations, LookupsUseTheCallingWebViewsTableAndTheImageKind) {
  const json::value id = json::parse(create(rig.main, json::array{}, 0, 0));
  const auto other_kind = *tables.webview(rig.main.id)->add(std::make_shared<NotAnImage>());
  const std::string invalid = "The resource id " + json::serialize(id) + " is invalid.";

  EXPECT_EQ(rig.call(images, rig.other, "rgba", json::object{{"rid", id}}).text, invalid);
  EXPECT_EQ(rig.call(resources, rig.other, "close", json::object{{"rid", id}}).text, invalid);
  EXPECT_EQ(rig.call(images, rig.main, "rgba", json::object{{"rid", other_kind}}).text,
            "The resource id " + std::to_string(other_kind) + " is invalid.");
  EXPECT_EQ(rig.call(images, rig.main, "rgba", json::object{{"rid", id}}).text, "[]");
}

// close() also reaches the caller's window table and the application table. use_count() of 1 shows
// that the table let go of its reference.
TEST_F(ImageOperations, CloseReachesTheWindowAndApplicationTables) {
  auto in_window = std::make_shared<NotAnImage>();
  const auto window_id = *tables.window(rig.main.window)->add(in_window);
  const auto app_id = *tables.application().add(std::make_shared<NotAnImage>());
  // Another window's web view does not reach it.
  EXPECT_FALSE(rig.call(resources, rig.other, "close", json::object{{"rid", window_id}}).ok);
  EXPECT_TRUE(rig.call(resources, rig.main, "close", json::object{{"rid", window_id}}).ok);
  EXPECT_EQ(in_window.use_count(), 1);
  EXPECT_TRUE(rig.call(resources, rig.other, "close", json::object{{"rid", app_id}}).ok);
}

// Argument errors name the key and the command. "from_bytes" and "from_path" always answer with a
// fixed unsupported message.
TEST_F(ImageOperations, ArgumentErrorsAndFixedAnswers) {
  struct Case {
    std::string op;
    std::string body;
    std::string answer;
  };
  const Case cases[] = {
      {"new", R"({"rgba": [1], "height": 1})",
       "invalid args `width` for command `new`: command new missing required key width"},
      {"new", R"({"rgba": [256], "width": 1, "height": 1})",
       "invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8"},
      {"new", R"({"rgba": [], "width": 4294967296, "height": 1})",
       "invalid args `width` for command `new`: invalid value: integer `4294967296`, expected u32"},
      {"size", R"({"rid": "1"})",
       "invalid args `rid` for command `size`: invalid type: string \"1\", expected u32"},
      {"rgba", "[]",
       "invalid args `rid` for command `rgba`: command rgba missing required key rid"},
      {"from_bytes", R"({"bytes": [1]})",
       "building an image from encoded bytes is not supported in this build"},
      {"from_path", R"({"path": "/x.png"})",
       "building an image from a file is not supported in this build"},
  };
  for (const auto& c : cases) {
    auto answer = rig.call(images, rig.main, c.op, json::parse(c.body));
    EXPECT_FALSE(answer.ok) << c.op << " " << c.body;
    EXPECT_EQ(answer.text, c.answer) << c.op << " " << c.body;
  }
  // No failed call created a table for the web view.
  EXPECT_EQ(tables.find_webview(rig.main.id), nullptr);  // nothing was added

  // "new" needs keyed JSON arguments, so a raw bytes payload is refused on its first key, rgba.
  auto bytes = rig.call(images, rig.main, "new", access::RawBytes{"abc"});
  EXPECT_EQ(bytes.text,
            "invalid args `rgba` for command `new`: command new expected a value for key rgba but "
            "the IPC call used a bytes payload");
  // handled is false for commands the plugin does not take, unlike the errors above.
  EXPECT_FALSE(rig.call(images, rig.main, "to_png").handled);
  EXPECT_FALSE(rig.call(resources, rig.main, "open").handled);
}

}  // namespace
}  // namespace orvel
