#pragma once
// The product's installer, embedded unchanged in the program's read-only data.

#include <cstddef>
#include <span>

namespace quibrel {

std::span<const std::byte> embedded_installer_payload();

}  // namespace quibrel
