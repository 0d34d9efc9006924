#pragma once
// Writing the embedded installer to the temporary file, starting it with its
// own wizard, and the silent install job. Each takes the installer's bytes;
// the forms without arguments use the embedded installer.

#include <cstddef>
#include <span>
#include <string>

#include "common/outcome.h"

namespace quibrel {

// The temporary folder, as the write looks it up (platform::real_folder),
// joined with "quibrel-setup-<pid>.exe".
std::string temp_installer_path();

// Writes the installer to temp_installer_path() and gives that path, or
// "geçici dosya yazılamadı: " and the failure's text (the folder's lookup
// included).
Outcome<std::string> write_payload_to_temp(std::span<const std::byte> payload);
Outcome<std::string> write_payload_to_temp();

// Writes the installer and starts it with no arguments, without waiting. The
// file is left in place. Failures: the write's message, or
// "kurulum açılamadı: " and the system error text.
Status run_classic_installer(std::span<const std::byte> payload);
Status run_classic_installer();

// The whole silent install: write, run with "/S", wait, remove the file, then
// check the exit code, DisplayVersion and the installed program's path. One
// runs at a time in a process: a second call waits for the running one to end.
Status run_silent_install(std::span<const std::byte> payload);
Status run_silent_install();

}  // namespace quibrel
