#include "window/setup_window.h"

#include <utility>

#include "common/fault.h"
#include "context/application_context.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "runner/installer.h"
#include "shell/window.h"

namespace quibrel::window {
namespace {

OutcomeMessage shell_failure(const shell::ShellError& error) { return OutcomeMessage{error.message}; }

}  // namespace

std::string webview_data_folder(std::string_view temp_folder) {
  return platform::join_path(temp_folder, kWebviewDataFolderName);
}

Status setup_window(shell::AppHandle& app) {
  const auto& definitions = app.context().config.app.windows;
  if (definitions.empty()) raise_fault("index out of bounds: the len is 0 but the index is 0");

  auto builder = shell::WebviewWindowBuilder::from_config(app, definitions.front());
  if (!builder) return shell_failure(builder.error());

  // In the folder the installer goes into, and only where others can't
  // rename a link into its place. In a temporary folder that other users
  // share, one of them may have taken the name first: then a fresh folder of
  // the user's own beside it. Without either the webview keeps its data in
  // memory.
  auto temp = checked_temp_folder();
  auto folder = temp ? platform::private_folder(webview_data_folder(temp.value())) : std::move(temp);
  if (folder) builder.value().data_directory(std::move(folder).value());

  auto window = std::move(builder.value()).build();
  if (!window) return shell_failure(window.error());
  return success();
}

}  // namespace quibrel::window
