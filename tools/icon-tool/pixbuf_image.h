#pragma once
// Image work done by gdk-pixbuf: reading the source picture, scaling it to an
// icon side and encoding PNG entries.

#include <cstdint>
#include <string>

#include "ico_file.h"

namespace quibrel::icon_tool {

// Reads any picture gdk-pixbuf knows. A picture that is not square is centred
// on a transparent square canvas, so scaling never distorts it.
Image read_square_image(const std::string& path);

// Scales to side x side with gdk-pixbuf's best filter; the same side copies.
Image scale_to(const Image& image, std::uint32_t side);

// A PNG stream of 8-bit RGBA (colour type 6) at the highest compression.
IcoEntry png_entry(const Image& image);

}  // namespace quibrel::icon_tool
