#pragma once
// Windows with one webview each, made from the context's window definitions.

#include "shell/app.h"
#include "shell/context_fwd.h"
#include "shell/error.h"

#include <memory>
#include <string>

namespace quibrel::shell {

namespace detail {
struct WindowCore;
}

// A handle to an open window (main thread only). Releasing it does not
// close the window: the application keeps it under its label.
class Window {
 public:
  explicit Window(std::shared_ptr<detail::WindowCore> core);

  void close() const;
  void minimize() const;
  // Nothing happens for a window that is not maximizable.
  void toggle_maximize() const;

  const std::shared_ptr<detail::WindowCore>& core() const { return core_; }

 private:
  std::shared_ptr<detail::WindowCore> core_;
};

class WebviewWindowBuilder {
 public:
  // Takes every setting of the definition. Fails for a definition that the
  // shell cannot make (for example a label already in use).
  static ShellResult<WebviewWindowBuilder> from_config(const AppHandle& app,
                                                       const WindowDefinition& definition);

  WebviewWindowBuilder(WebviewWindowBuilder&&) noexcept;
  WebviewWindowBuilder& operator=(WebviewWindowBuilder&&) noexcept;
  ~WebviewWindowBuilder();

  // The webview's data folder; replaces any that the definition carries.
  WebviewWindowBuilder& data_directory(std::string path);

  // Creates the window and its webview, registers both under the label and
  // starts loading the page.
  ShellResult<Window> build() &&;

  struct Impl;

 private:
  explicit WebviewWindowBuilder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quibrel::shell
