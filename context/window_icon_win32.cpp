/*
 * Loads the executable's icon resource at the system's large-icon size and turns it into straight
 * RGBA pixels. load_icon_resource loads the icon and takes its colour and mask bitmaps. It reads
 * the colour bitmap as top-down 32-bit rows, derives alpha from the mask when the colour bitmap
 * carries none, then swaps blue and red. Each failure becomes a message with a hexadecimal code;
 * default_window_icon drops the message and gives nothing.
 */
#include "context/window_icon.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace quibrel::icon {
namespace {

constexpr WORD kIconResourceId = 32512;

// A handle counts as missing when it is null or has all bits set; Owned releases neither.
bool is_missing(const void* handle) {
  const auto bits = reinterpret_cast<std::uintptr_t>(handle);
  return bits == 0 || bits == ~std::uintptr_t{0};
}

std::string hex(std::uint32_t code) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text = "0x";
  // Always eight digits, highest nibble first: 5 gives "0x00000005".
  for (int shift = 28; shift >= 0; shift -= 4) text += digits[(code >> shift) & 0xFu];
  return text;
}

// The error value of a failed step: its text and the system code behind it.
OutcomeMessage failure(std::string text, std::uint32_t code) {
  return OutcomeMessage{std::move(text) + " (code " + hex(code) + ")"};
}

OutcomeMessage last_error(const char* call) {
  return failure(std::string(call) + " failed", static_cast<std::uint32_t>(GetLastError()));
}

constexpr std::uint32_t hresult_from_win32(DWORD error) {
  // Keeps only the low 16 bits under the 0x8007 prefix: system error 5 becomes 0x80070005, and 0
  // stays 0.
  return error == 0 ? 0u : (0x80070000u | (error & 0xFFFFu));
}

constexpr std::uint32_t kInvalidArg = 0x80070057u;  // E_INVALIDARG
constexpr std::uint32_t kFail = 0x80004005u;        // E_FAIL

// One icon, bitmap or device context, released when it goes out of scope.
template <class Handle, auto release>
class Owned {
 public:
  explicit Owned(Handle handle) : handle_(handle) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (!missing()) release(handle_);
  }
  Handle get() const { return handle_; }
  bool missing() const { return is_missing(handle_); }

 private:
  Handle handle_;
};

using Icon = Owned<HICON, &DestroyIcon>;
using Bitmap = Owned<HBITMAP, &DeleteObject>;
using MemoryDc = Owned<HDC, &DeleteDC>;

// A bitmap's pixels as h top-down rows of w 32-bit pixels (blue, green, red, alpha).
Outcome<std::vector<std::uint8_t>> read_pixels(HBITMAP bitmap, std::uint32_t w, std::uint32_t h) {
  // Refuses a size where w·h·4 would overflow size_t; a height of 0 skips the check and gives an
  // empty buffer.
  if (h != 0 && std::size_t{w} > std::numeric_limits<std::size_t>::max() / 4 / h)
    return failure("icon bitmap too large", kInvalidArg);
  std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4, 0);

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(w);
  // A negative height asks for top-down rows.
  info.bmiHeader.biHeight = -static_cast<LONG>(h);  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;

  int lines = 0;
  DWORD error = 0;
  {
    // The device context lives only for the copy; leaving the block deletes it before the result
    // is looked at.
    MemoryDc dc(CreateCompatibleDC(nullptr));
    if (dc.missing()) return last_error("CreateCompatibleDC");
    // Clearing the error first lets a short copy without a system error be told apart from one
    // with an error.
    SetLastError(0);
    lines = GetDIBits(dc.get(), bitmap, 0, h, pixels.data(), &info, DIB_RGB_COLORS);
    error = GetLastError();
  }
  // Fewer lines than h is a failure: the system error in HRESULT form if there is one, else a
  // count such as "GetDIBits copied 0 of 32 scan lines".
  if (lines < 0 || static_cast<std::uint32_t>(lines) != h) {
    if (error != 0) return failure("GetDIBits failed", hresult_from_win32(error));
    return failure("GetDIBits copied " + std::to_string(lines) + " of " + std::to_string(h) + " scan lines",
                   kFail);
  }
  return pixels;
}

}  // namespace

Outcome<RgbaImage> load_icon_resource(void* module, int metric_width, int metric_height) {
  // A metric of 0 or less becomes 32 on each side.
  const std::uint32_t w = metric_width > 0 ? static_cast<std::uint32_t>(metric_width) : kFallbackIconSide;
  const std::uint32_t h = metric_height > 0 ? static_cast<std::uint32_t>(metric_height) : kFallbackIconSide;

  // The resource is named by its number carried in the pointer value, not by a string.
  const auto name = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(kIconResourceId));
  Icon icon(static_cast<HICON>(LoadImageW(static_cast<HMODULE>(module), name, IMAGE_ICON, static_cast<int>(w),
                                          static_cast<int>(h), LR_DEFAULTCOLOR)));
  if (icon.missing()) return last_error("LoadImageW");

  ICONINFO parts{};
  // GetIconInfo hands over two bitmaps for the caller to delete, so the wrappers below take
  // ownership of them.
  if (!GetIconInfo(icon.get(), &parts)) return last_error("GetIconInfo");
  // Declared after the icon: released first, colour before mask.
  Bitmap mask(parts.hbmMask);
  Bitmap colour(parts.hbmColor);
  // Without a colour bitmap the icon is monochrome.
  if (colour.missing()) return failure("monochrome icons are not supported", hresult_from_win32(ERROR_NOT_SUPPORTED));

  auto read = read_pixels(colour.get(), w, h);
  if (!read) return std::move(read).message();
  std::vector<std::uint8_t> pixels = std::move(read).value();

  bool any_alpha = false;
  // Alpha is taken as absent only when every pixel's alpha byte is zero.
  for (std::size_t i = 3; i < pixels.size(); i += 4) any_alpha = any_alpha || pixels[i] != 0;
  if (!any_alpha) {
    // No alpha channel of its own: opaque where the mask is clear.
    auto mask_read = read_pixels(mask.get(), w, h);
    if (!mask_read) return std::move(mask_read).message();
    const std::vector<std::uint8_t>& mask_pixels = mask_read.value();
    const std::size_t count = std::min(pixels.size(), mask_pixels.size()) / 4;
    // The mask is read as 32-bit pixels too, and only its first byte is tested: 0 gives opaque
    // (255), anything else transparent (0).
    for (std::size_t p = 0; p < count; ++p) pixels[p * 4 + 3] = mask_pixels[p * 4] == 0 ? 255 : 0;
  }

  // Swapping bytes 0 and 2 turns blue-green-red-alpha into red-green-blue-alpha.
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  return RgbaImage{std::move(pixels), w, h};
}

std::optional<RgbaImage> default_window_icon() {
  const int width = GetSystemMetrics(SM_CXICON);
  const int height = GetSystemMetrics(SM_CYICON);
  // A null module name gives the running executable's own module.
  HMODULE self = GetModuleHandleW(nullptr);
  if (self == nullptr) return std::nullopt;
  auto icon = load_icon_resource(self, width, height);
  // The failure text is discarded, so the program runs without an icon and says nothing.
  if (!icon) return std::nullopt;
  return std::move(icon).value();
}

}  // namespace quibrel::icon
