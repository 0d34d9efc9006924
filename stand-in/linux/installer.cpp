// The stand-in product installer. Started without arguments it shows a small
// wizard; with the single argument "/S" it installs without any window. Either
// way it installs the product it carries for the current user and records the
// uninstall values that the setup checks, in the per-user record that the
// setup's platform layer reads in place of the registry.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/user_folders.h"

// Bounds of the product binary that product_blob.cpp embeds with .incbin; end minus begin is its
// size in bytes.
extern "C" const unsigned char quibrel_standin_product_begin[];
extern "C" const unsigned char quibrel_standin_product_end[];

namespace {

constexpr std::string_view kProductName = "Quibrel";
constexpr std::string_view kBinaryName = "quibrel";
// A relative path below the user's config folder, laid out like the registry key that it mirrors.
constexpr std::string_view kUninstallKey =
    "registry/HKEY_CURRENT_USER/Software/Microsoft/Windows/CurrentVersion/Uninstall/Quibrel";

// An error text, or empty for success.
using Result = std::string;

// errno is read when this is called, so callers build the text before close or unlink can change
// errno.
std::string errno_text(std::string_view what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// "" when the user has no home folder to put it below.
std::string user_folder(const char* variable, std::string_view below_home) {
  return quibrel::platform::user_folder(variable, below_home).value_or("");
}

// Creates each prefix that ends before a '/', then the whole path. For example "/home/u/app" makes
// "/home", "/home/u" and "/home/u/app". Starting at 1 skips the empty prefix of an absolute path,
// and folders that already exist are accepted.
Result make_folders(const std::string& path) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      return errno_text("cannot create", part);
    }
  }
  return {};
}

// Writes a file next to its final name and renames it into place, so that a
// running copy of the product or a reader of the record never sees half a file.
Result write_file(const std::string& path, std::span<const unsigned char> bytes, mode_t mode) {
  // The process id in the temporary name keeps two concurrent installers from writing the same
  // file. With O_NOFOLLOW, the open fails when that name is a symlink.
  const std::string temp = path + ".part-" + std::to_string(getpid());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return errno_text("cannot create", temp);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried. A zero-byte write counts as a failure so the loop cannot
    // spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Result failure = errno_text("cannot write", temp);
      close(fd);
      unlink(temp.c_str());
      return failure;
    }
    done += static_cast<std::size_t>(n);
  }
  // fchmod sets the exact mode, because the mode given to open is reduced by the umask.
  if (fchmod(fd, mode) != 0 || close(fd) != 0) {
    Result failure = errno_text("cannot finish", temp);
    unlink(temp.c_str());
    return failure;
  }
  // On failure the temporary file is removed and the old file, if any, is left as it was.
  if (rename(temp.c_str(), path.c_str()) != 0) {
    Result failure = errno_text("cannot rename into", path);
    unlink(temp.c_str());
    return failure;
  }
  return {};
}

// REG_SZ data as the registry keeps it: UTF-16LE with its terminating NUL.
std::string reg_sz(std::string_view utf8) {
  std::string out;
  auto unit = [&out](unsigned u) {
    out.push_back(static_cast<char>(u & 0xFFu));
    out.push_back(static_cast<char>((u >> 8) & 0xFFu));
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // Each lead byte sets the sequence length and its payload bits; a byte that cannot start a
    // sequence becomes U+FFFD.
    unsigned cp = 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
      cp = b & 0x1Fu;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      cp = b & 0x0Fu;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
      cp = b & 0x07u;
    } else {
      len = 0;
    }
    // For a sequence cut off by the end of the input, only the lead byte is consumed, as U+FFFD.
    if (len == 0 || i + len > utf8.size()) {
      cp = 0xFFFD;
      len = 1;
    } else {
      for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(utf8[i + k]);
        // On a bad continuation byte, len becomes k, so decoding resumes at that byte.
        if ((c & 0xC0) != 0x80) {
          cp = 0xFFFD;
          len = k;
          break;
        }
        cp = (cp << 6) | (c & 0x3Fu);
      }
    }
    i += len;
    // Above the BMP, a code point becomes a surrogate pair. For U+1F600: 0x1F600-0x10000=0xF600,
    // giving a high unit of 0xD800+0x3D=0xD83D and a low unit of 0xDC00+0x200=0xDE00.
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      // Values above 0x10FFFF, which the lead bytes 0xF5 to 0xF7 can produce, become U+FFFD.
      unit(cp > 0x10FFFF ? 0xFFFD : cp);
    }
  }
  // The terminating NUL is two zero bytes; an empty input still yields them.
  unit(0);
  return out;
}

// The same folders as the setup's record lookup (platform/user_folders.h).
std::string install_folder() {
  const std::string data = user_folder("XDG_DATA_HOME", ".local/share");
  // Empty when there is no home folder, and in that case the wizard text shows an empty path.
  return data.empty() ? data : data + "/" + std::string(kProductName);
}

// The product is written before any record value, so the record never names a missing binary. A
// failure stops at once and leaves earlier files in place.
Result install() {
  const std::string folder = install_folder();
  const std::string config = user_folder("XDG_CONFIG_HOME", ".config");
  if (folder.empty() || config.empty()) return "the user has no home folder";
  if (Result failure = make_folders(folder); !failure.empty()) return failure;
  const std::span<const unsigned char> product(
      quibrel_standin_product_begin,
      static_cast<std::size_t>(quibrel_standin_product_end - quibrel_standin_product_begin));
  // The product is written with mode 0755 so that it can run.
  if (Result failure = write_file(folder + "/" + std::string(kBinaryName), product, 0755);
      !failure.empty()) {
    return failure;
  }
  const std::string key = config + "/" + std::string(kUninstallKey);
  if (Result failure = make_folders(key); !failure.empty()) return failure;
  const std::pair<const char*, std::string> values[] = {
      {"DisplayVersion", QUIBREL_STANDIN_VERSION},
      {"InstallLocation", folder},
      {"MainBinaryName", std::string(kBinaryName)},
  };
  for (const auto& [name, value] : values) {
    const std::string data = reg_sz(value);
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(data.data()),
                                               data.size());
    // Each value goes to its own file, named after the value with ".sz" added, below the key
    // folder.
    if (Result failure = write_file(key + "/" + name + ".sz", bytes, 0644); !failure.empty()) {
      return failure;
    }
  }
  return {};
}

// When QUIBREL_STANDIN_SILENT_EXIT is defined, that code is returned with nothing installed.
int silent() {
#ifdef QUIBREL_STANDIN_SILENT_EXIT
  return QUIBREL_STANDIN_SILENT_EXIT;
#else
  const Result failure = install();
  if (!failure.empty()) {
    std::fprintf(stderr, "Quibrel installer: %s\n", failure.c_str());
    return 1;
  }
  return 0;
#endif
}

struct Wizard {
  GtkWidget* window = nullptr;
  GtkWidget* message = nullptr;
  GtkWidget* install_button = nullptr;
  GtkWidget* close_button = nullptr;
  // Stays 1 if the user cancels or every attempt fails.
  int exit_code = 1;  // until something has been installed
};

void on_install(GtkButton*, gpointer data) {
  auto* wizard = static_cast<Wizard*>(data);
  const Result failure = install();
  if (failure.empty()) {
    wizard->exit_code = 0;
    // A successful install disables Install and relabels Cancel as Close. After a failure, Install
    // stays enabled for another try.
    gtk_label_set_text(GTK_LABEL(wizard->message), "Quibrel is installed.");
    gtk_widget_set_sensitive(wizard->install_button, FALSE);
    gtk_button_set_label(GTK_BUTTON(wizard->close_button), "Close");
  } else {
    gtk_label_set_text(GTK_LABEL(wizard->message), ("Installation failed: " + failure).c_str());
  }
}

int wizard(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "Quibrel installer: cannot open a display\n");
    return 1;
  }
  // The wizard lives on this stack frame for all of gtk_main, which is why its address can be
  // handed to the signal handlers.
  Wizard w;
  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w.window), "Quibrel Installer");
  gtk_window_set_default_size(GTK_WINDOW(w.window), 420, 180);
  gtk_container_set_border_width(GTK_CONTAINER(w.window), 16);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  const std::string text = "Quibrel " QUIBREL_STANDIN_VERSION " will be installed in\n" + install_folder();
  w.message = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(w.message), TRUE);
  gtk_box_pack_start(GTK_BOX(box), w.message, TRUE, TRUE, 0);
  GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
  gtk_box_set_spacing(GTK_BOX(buttons), 8);
  w.install_button = gtk_button_new_with_label("Install");
  w.close_button = gtk_button_new_with_label("Cancel");
  gtk_container_add(GTK_CONTAINER(buttons), w.close_button);
  gtk_container_add(GTK_CONTAINER(buttons), w.install_button);
  gtk_box_pack_end(GTK_BOX(box), buttons, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(w.window), box);
  g_signal_connect(w.install_button, "clicked", G_CALLBACK(on_install), &w);
  // Cancel or Close destroys the window, and the destroy handler below ends gtk_main.
  g_signal_connect_swapped(w.close_button, "clicked", G_CALLBACK(gtk_widget_destroy), w.window);
  g_signal_connect(w.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(w.window);
  gtk_main();
  return w.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  // No arguments opens the wizard, the single argument "/S" installs silently, and anything else
  // prints the usage line and exits with 64.
  if (argc == 1) return wizard(argc, argv);
  if (argc == 2 && std::string_view(argv[1]) == "/S") return silent();
  std::fprintf(stderr, "usage: %s [/S]\n", argv[0]);
  return 64;
}
