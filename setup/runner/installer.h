#pragma once
// Writing the embedded installer to the temporary file, starting it with its
// own wizard, and the silent install job. Each takes the installer's bytes;
// the forms without arguments use the embedded installer.

#include <cstddef>
#include <span>
#include <string>

#include "common/outcome.h"

namespace quibrel {

// The folder that the program's files go into: the user's temporary folder
// named in full (platform::real_folder), and only where nobody else can
// rename or replace what is put there (platform::check_files_stay_put).
// The failure: the lookup's system error text or the check's own text. A
// system that names no temporary folder at all is a fault.
Outcome<std::string> checked_temp_folder();

// checked_temp_folder() joined with "quibrel-setup-<pid>.exe", or its failure.
Outcome<std::string> temp_installer_path();

// Writes the installer to temp_installer_path() and gives that path, or
// "geçici dosya yazılamadı: " and the failure's text (the folder's or the
// write's).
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
