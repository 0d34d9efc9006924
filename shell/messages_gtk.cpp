// Page calls: every message from a page is untrusted. The origin and the
// window come from what the native side knows, never from the message.

#include "context/permissions.h"
#include "shell/asset_scheme.h"
#include "shell/gtk_internal.h"
#include "shell/invoke.h"
#include "shell/reply_access.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace quibrel::shell::detail {
namespace {

// The page's promise and the script context it lives in, held until the one
// answer has been given on the main thread. An answer to a page whose process
// has ended meanwhile goes nowhere: the engine drops it.
struct PendingReply {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;

  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }

  void send(const std::string& text) {
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
};

struct Delivery {
  PendingReply* pending;
  std::string text;
};

gboolean deliver_on_main(gpointer data) {
  auto* delivery = static_cast<Delivery*>(data);
  delivery->pending->send(delivery->text);
  return G_SOURCE_REMOVE;
}

// A channel whose answer reaches the page through the main loop, whatever
// thread gives it.
ReplyChannel make_channel(const std::string& command, WebKitScriptMessageReply* reply, JSCContext* context) {
  auto* pending = new PendingReply(reply, context);
  return ReplyChannel(command, [pending](bool resolved, nlohmann::json value) {
    auto* delivery = new Delivery{pending, encode_reply(resolved, value)};
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver_on_main, delivery, [](gpointer data) {
      auto* d = static_cast<Delivery*>(data);
      delete d->pending;
      delete d;
    });
  });
}

void reply_now(WebKitScriptMessageReply* reply, JSCContext* context, bool resolved, const nlohmann::json& value) {
  PendingReply pending(reply, context);
  pending.send(encode_reply(resolved, value));
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

// The shell's own commands. Answers null when done.
bool run_shell_command(const std::shared_ptr<WindowCore>& window, std::string_view name) {
  Window handle(window);
  if (name == "plugin:window|close") {
    handle.close();
  } else if (name == "plugin:window|minimize") {
    handle.minimize();
  } else if (name == "plugin:window|start_dragging") {
    // Only a press that is still held moves the window, from where and when
    // it happened; the page's own view of the pointer is not asked.
    if (window->window != nullptr && window->primary_held) {
      gtk_window_begin_move_drag(window->window, window->press_button, window->press_x_root,
                                 window->press_y_root, window->press_time);
    }
  } else if (name == "plugin:window|internal_toggle_maximize") {
    handle.toggle_maximize();
  } else {
    return false;
  }
  return true;
}

}  // namespace

void handle_page_message(const std::shared_ptr<WindowCore>& window, JSCValue* value,
                         WebKitScriptMessageReply* reply) {
  auto app = window->app.lock();
  JSCContext* context = jsc_value_get_context(value);
  if (!app || window->webview == nullptr) {
    webkit_script_message_reply_return_error_message(reply, "the window is closed");
    return;
  }

  // The message is the text {"cmd": <name>, "args": <value>}.
  nlohmann::json message;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    message = nlohmann::json::parse(text, nullptr, false);
    g_free(text);
  }
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "invalid invoke message");
    return;
  }
  std::string name = message["cmd"].get<std::string>();
  nlohmann::json args = message.contains("args") ? std::move(message["args"]) : nlohmann::json();

  const char* page = webkit_web_view_get_uri(window->webview);
  const std::string page_uri = page != nullptr ? page : "";
  const CallOrigin origin = is_local_uri(page_uri) ? CallOrigin::local_origin() : CallOrigin::remote(page_uri);
  const auto checked = check_command(app->context.access_policy,
                                     CommandCall{name, window->label, window->label, origin});
  if (!checked.ok()) {
    reply_now(reply, context, false, checked.message().text);
    return;
  }

  if (name.starts_with(kShellCommandPrefix)) {
    if (run_shell_command(window, name)) {
      reply_now(reply, context, true, nullptr);
    } else {
      reply_now(reply, context, false, not_found_text(name));
    }
    return;
  }

  if (!app->invoke) {
    reply_now(reply, context, false, not_found_text(name));
    return;
  }
  ReplyChannel channel = make_channel(name, reply, context);
  auto held = ReplyChannelAccess::share(channel);
  const bool known = app->invoke(InvokeCall{name, std::move(args), AppHandle(app), std::move(channel)});
  if (!known) ReplyChannelAccess::send(held, false, not_found_text(name));
}

}  // namespace quibrel::shell::detail
