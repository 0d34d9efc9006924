// The default window icon as the loader reads it back from a module's icon
// resource 32512, under Wine's own icon scaling and bitmap conversion.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "context/window_icon.h"

namespace {

using quibrel::RgbaImage;
using quibrel::icon::load_icon_resource;

// Loads a fixture module by name and frees it on destruction. A null handle means the load failed
// and is checked by the caller. Copying is deleted, so each handle is freed exactly once.
class Module {
 public:
  explicit Module(const wchar_t* name) : handle_(LoadLibraryW(name)) {}
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module() {
    if (handle_ != nullptr) FreeLibrary(handle_);
  }
  HMODULE get() const { return handle_; }

 private:
  HMODULE handle_;
};

struct Pixel {
  std::uint8_t r, g, b, a;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};

Pixel at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  // Each row holds width pixels of four bytes, so (x, y) starts at (y x width + x) x 4; for x 16,
  // y 1 in a 32-wide image that is 192.
  const std::uint8_t* p = &image.pixels[(std::size_t{y} * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// Formats a pixel as r,g,b,a for failure messages.
std::string show(const Pixel& p) {
  return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
}

TEST(IconLoader, ProgramIconAtTheLargeIconMetrics) {
  struct Case {
    int metric_width, metric_height;
    std::uint32_t width, height;
  };
  // Each metric of zero or less falls back to 32 on its own, so -4 x 48 yields 32 x 48. The side
  // 20, which the group lacks, is still produced at that size.
  const Case cases[] = {
      {32, 32, 32, 32},  // scaled by the system from the group
      {0, 0, 32, 32},    // no metric: the fallback side
      {-4, 48, 32, 48},
      {48, 48, 48, 48},
      {20, 20, 20, 20},  // no image of that size in the group
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.metric_width) + "x" + std::to_string(c.metric_height));
    // The test program's own module carries the program icon.
    auto icon = load_icon_resource(GetModuleHandleW(nullptr), c.metric_width, c.metric_height);
    ASSERT_TRUE(icon.ok()) << icon.message().text;
    EXPECT_EQ(icon.value().width, c.width);
    EXPECT_EQ(icon.value().height, c.height);
    EXPECT_EQ(icon.value().pixels.size(), std::size_t{c.width} * c.height * 4);
    // The logo on a transparent ground: both kinds of pixel are there.
    std::size_t opaque = 0, clear = 0;
    // Starts at index 3 and steps by 4 to read only the alpha byte of each pixel.
    for (std::size_t i = 3; i < icon.value().pixels.size(); i += 4) {
      opaque += icon.value().pixels[i] == 255;
      clear += icon.value().pixels[i] == 0;
    }
    EXPECT_GT(opaque, 0u);
    EXPECT_GT(clear, 0u);
  }
}

TEST(IconLoader, DefaultIconIsTheOwnModulesAtTheSystemSize) {
  const auto icon = quibrel::icon::default_window_icon();
  ASSERT_TRUE(icon.has_value());
  // The expected 4,096 bytes hold only if the system's large-icon size is 32.
  const int side = GetSystemMetrics(SM_CXICON);
  ASSERT_EQ(side, 32) << "Wine's large-icon size";
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  EXPECT_EQ(icon->pixels.size(), 4096u);
  // The default icon must match a direct load from this module at 32 x 32, pixel for pixel.
  auto same = load_icon_resource(GetModuleHandleW(nullptr), 32, 32);
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(icon->pixels, same.value().pixels);
}

TEST(IconLoader, PixelsOfSmallFixtures) {
  const auto all_red = [](const RgbaImage& icon) {
    const Pixel red{255, 0, 0, 255};
    for (std::uint32_t y = 0; y < 32; ++y)
      for (std::uint32_t x = 0; x < 32; ++x) ASSERT_EQ(at(icon, x, y), red) << show(at(icon, x, y));
  };
  struct Case {
    const wchar_t* module;
    const char* what;
    std::function<void(const RgbaImage&)> check;
  };
  // The two red fixtures show that a PNG image and a 32-bit bitmap decode to the same opaque red
  // in every pixel.
  const Case cases[] = {
      {L"icon-fixture-red-png.dll", "opaque red from a PNG image", all_red},
      {L"icon-fixture-red-bitmap.dll", "opaque red from a 32-bit bitmap", all_red},
      {L"icon-fixture-mask-alpha.dll", "no alpha of its own: alpha from the mask",
       [&](const RgbaImage& icon) {
         // Columns 3 and 15 lie in the masked part and come out transparent; columns 16 and 31
         // come out opaque blue.
         for (std::uint32_t y = 0; y < 32; ++y) {
           EXPECT_EQ(at(icon, 3, y).a, 0) << "masked";
           EXPECT_EQ(at(icon, 15, y).a, 0) << "masked";
           EXPECT_EQ(at(icon, 16, y), (Pixel{0, 0, 255, 255})) << show(at(icon, 16, y));
           EXPECT_EQ(at(icon, 31, y), (Pixel{0, 0, 255, 255})) << show(at(icon, 31, y));
         }
       }},
      {L"icon-fixture-own-alpha.dll", "some alpha: kept as it is",
       [&](const RgbaImage& icon) {
         // Rows 0 to 15 keep alpha 128 and rows 16 to 31 keep 0, so an image with alpha of its own
         // passes it through unchanged.
         for (std::uint32_t x = 0; x < 32; ++x) {
           EXPECT_EQ(at(icon, x, 0).a, 128);
           EXPECT_EQ(at(icon, x, 15).a, 128);
           EXPECT_EQ(at(icon, x, 16).a, 0);
           EXPECT_EQ(at(icon, x, 31).a, 0);
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Module module(c.module);
    ASSERT_NE(module.get(), nullptr) << "cannot load the fixture module";
    auto icon = load_icon_resource(module.get(), 32, 32);
    ASSERT_TRUE(icon.ok()) << icon.message().text;
    ASSERT_EQ(icon.value().width, 32u);
    ASSERT_EQ(icon.value().height, 32u);
    ASSERT_EQ(icon.value().pixels.size(), 4096u);
    c.check(icon.value());
  }
}

TEST(IconLoader, ModuleWithoutIcon32512GivesNoIcon) {
  // One fixture has an icon under a different identifier and the other has none; loading from
  // either must fail.
  for (const wchar_t* name : {L"icon-fixture-other-id.dll", L"icon-fixture-none.dll"}) {
    Module module(name);
    ASSERT_NE(module.get(), nullptr);
    auto icon = load_icon_resource(module.get(), 32, 32);
    EXPECT_FALSE(icon.ok());
  }
}

}  // namespace
