#include "window/setup_window.h"

#include <utility>

#include "common/fault.h"
#include "context/application_context.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "shell/window.h"

namespace quibrel::window {
namespace {

OutcomeMessage shell_failure(const shell::ShellError& error) { return OutcomeMessage{error.message}; }

}  // namespace

std::string webview_data_folder(std::string_view temp_folder) {
  // The join keeps separators the folder ends in; one is enough.
  while (temp_folder.size() > 1 && temp_folder.back() == '/') temp_folder.remove_suffix(1);
  return platform::join_path(temp_folder, kWebviewDataFolderName);
}

Status setup_window(shell::AppHandle& app) {
  const auto& definitions = app.context().config.app.windows;
  if (definitions.empty()) raise_fault("index out of bounds: the len is 0 but the index is 0");

  auto builder = shell::WebviewWindowBuilder::from_config(app, definitions.front());
  if (!builder) return shell_failure(builder.error());

  auto temp = platform::temp_folder();
  if (!temp) raise_fault(temp.message().text);
  // The folder the installer goes into, looked up as its write looks it up.
  // In a temporary folder that other users share, one of them may have taken
  // the name first: then a fresh folder of the user's own beside it, and
  // without one (or without the folder) the webview keeps its data in memory.
  auto real = platform::real_folder(temp.value());
  auto folder = real ? platform::private_folder(webview_data_folder(real.value())) : std::move(real);
  if (folder) builder.value().data_directory(std::move(folder).value());

  auto window = std::move(builder.value()).build();
  if (!window) return shell_failure(window.error());
  return success();
}

}  // namespace quibrel::window
