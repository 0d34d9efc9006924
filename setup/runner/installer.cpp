#include "runner/installer.h"

#include <mutex>
#include <optional>
#include <string>

#include "common/fault.h"
#include "common/text.h"
#include "common/version.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "runner/payload.h"
#include "runner/uninstall.h"

namespace quibrel {

namespace {

std::string temp_folder_or_fault() {
  Outcome<std::string> folder = platform::temp_folder();
  // Without a temporary folder there is nowhere to put the installer, and the
  // program has no message of its own for that.
  if (!folder) raise_fault("no temporary folder: " + folder.message().text);
  return std::move(folder).value();
}

}  // namespace

Outcome<std::string> checked_temp_folder() {
  // Named in full once: the folder checked is the one written into, whatever
  // a link on the way to it is changed to meanwhile.
  Outcome<std::string> folder = platform::real_folder(temp_folder_or_fault());
  if (!folder) return folder;
  // Whoever may rename files in the folder could put a program of his own
  // in the installer's place between the write and the start, or a link in
  // the place of the webview's data.
  if (Status kept = platform::check_files_stay_put(folder.value()); !kept) return std::move(kept).message();
  return folder;
}

Outcome<std::string> temp_installer_path() {
  Outcome<std::string> folder = checked_temp_folder();
  if (!folder) return folder;
  return platform::join_path(folder.value(),
                             "quibrel-setup-" + std::to_string(platform::current_process_id()) + ".exe");
}

Outcome<std::string> write_payload_to_temp(std::span<const std::byte> payload) {
  Outcome<std::string> written = [&]() -> Outcome<std::string> {
    Outcome<std::string> path = temp_installer_path();
    if (!path) return path;
    if (Status whole = platform::write_whole_file(path.value(), payload); !whole) return std::move(whole).message();
    return path;
  }();
  if (!written) return OutcomeMessage{"geçici dosya yazılamadı: " + written.message().text};
  return written;
}

Outcome<std::string> write_payload_to_temp() {
  return write_payload_to_temp(embedded_installer_payload());
}

Status run_classic_installer(std::span<const std::byte> payload) {
  Outcome<std::string> path = write_payload_to_temp(payload);
  if (!path) return std::move(path).message();
  Outcome<platform::ChildProcess> started = platform::start_process(path.value());
  if (!started) return OutcomeMessage{"kurulum açılamadı: " + started.message().text};
  // Nothing waits for the wizard; the handles close here.
  return success();
}

Status run_classic_installer() { return run_classic_installer(embedded_installer_payload()); }

Status run_silent_install(std::span<const std::byte> payload) {
  // Every install of this process writes, runs and removes the same file, and
  // reads the record its installer writes: one at a time. A second one waits
  // here, on its own thread of the pool for blocking work.
  static std::mutex one_at_a_time;
  const std::lock_guard lock(one_at_a_time);

  Outcome<std::string> path = write_payload_to_temp(payload);
  if (!path) return std::move(path).message();

  const std::string silent[] = {"/S"};
  Outcome<platform::ProcessEnd> run = [&]() -> Outcome<platform::ProcessEnd> {
    Outcome<platform::ChildProcess> started = platform::start_process(path.value(), silent);
    if (!started) return std::move(started).message();
    return started.value().wait();
  }();

  // Always at this point, whatever the run gave; a failed removal is ignored.
  platform::remove_file(path.value());

  if (!run) return OutcomeMessage{"kurulum başlatılamadı: " + run.message().text};
  if (!run.value().succeeded()) {
    return OutcomeMessage{"kurulum hata koduyla bitti (" + platform::process_end_text(run.value()) + ")"};
  }

  const std::optional<std::string> version = read_uninstall_value("DisplayVersion");
  if (!version || *version != kSetupVersion) {
    return OutcomeMessage{"kayıttaki sürüm " + describe_found_value(version) + ", beklenen " +
                          kSetupVersion};
  }

  const std::optional<std::string> program = installed_exe_path();
  if (!program || !platform::path_exists(*program)) {
    return OutcomeMessage{"kurulan uygulama bulunamadı"};
  }
  return success();
}

Status run_silent_install() { return run_silent_install(embedded_installer_payload()); }

}  // namespace quibrel
