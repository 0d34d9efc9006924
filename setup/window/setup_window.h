#pragma once
// The setup hook: opens the program's one window, with its webview's data
// folder in the user's temporary folder, a folder of the user's alone.

#include <string>
#include <string_view>

#include "common/outcome.h"
#include "shell/app.h"

namespace quibrel::window {

inline constexpr std::string_view kWebviewDataFolderName = "quibrel-setup-webview";

// The temporary folder joined with the data folder's name, with one
// separator between them whether or not the folder ends in one.
std::string webview_data_folder(std::string_view temp_folder);

Status setup_window(shell::AppHandle& app);

}  // namespace quibrel::window
