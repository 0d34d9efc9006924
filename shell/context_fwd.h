#pragma once
// The compiled application record that the shell runs from (defined by the
// context library; the shell's public headers need only its name).

namespace quibrel {
struct ApplicationContext;
struct WindowDefinition;
}  // namespace quibrel
