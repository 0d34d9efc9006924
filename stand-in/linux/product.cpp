// The stand-in product: a window that shows the product's name and version, so
// that a started installation is visible.
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Quibrel");
  gtk_window_set_default_size(GTK_WINDOW(window), 320, 160);
  GtkWidget* label = gtk_label_new("Quibrel " QUIBREL_STANDIN_VERSION);
  gtk_container_add(GTK_CONTAINER(window), label);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
