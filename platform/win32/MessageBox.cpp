// Message boxes: always written to standard error; shown as a modal GTK box when there is
// a display, the environment does not say ZRN_NO_MESSAGEBOX=1, and the same box has not
// been shown before.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "winuser.h"
#include "x11display.h"

namespace {

std::mutex g_boxMutex;
std::set<std::string> g_shown;

struct Button {
  const char* label;
  int id;
};

// The buttons of each MB_ kind, in the original's order.
int ButtonsFor(UINT type, Button buttons[3])
{
  switch (type & 0xF) {
  case MB_OKCANCEL:
    buttons[0] = {"_OK", IDOK}, buttons[1] = {"_Cancel", IDCANCEL};
    return 2;
  case MB_ABORTRETRYIGNORE:
    buttons[0] = {"_Abort", IDABORT}, buttons[1] = {"_Retry", IDRETRY},
    buttons[2] = {"_Ignore", IDIGNORE};
    return 3;
  case MB_YESNOCANCEL:
    buttons[0] = {"_Yes", IDYES}, buttons[1] = {"_No", IDNO}, buttons[2] = {"_Cancel", IDCANCEL};
    return 3;
  case MB_YESNO:
    buttons[0] = {"_Yes", IDYES}, buttons[1] = {"_No", IDNO};
    return 2;
  case MB_RETRYCANCEL:
    buttons[0] = {"_Retry", IDRETRY}, buttons[1] = {"_Cancel", IDCANCEL};
    return 2;
  default:
    buttons[0] = {"_OK", IDOK};
    return 1;
  }
}

bool BoxesSuppressed()
{
  const char* value = std::getenv("ZRN_NO_MESSAGEBOX");
  return value && *value && std::strcmp(value, "0") != 0;
}

// GTK on X11, once; false without a display.
bool GtkReady()
{
  static int state = -1;
  if (state < 0) {
    state = 0;
    if (PlatformDisplay()) { // our windows are X11 windows: the boxes must be too
      gdk_set_allowed_backends("x11");
      state = gtk_init_check(nullptr, nullptr) ? 1 : 0;
      InstallX11ErrorHandler(); // GDK replaced it; ours chains to GDK's for its connection
    }
  }
  return state == 1;
}

GtkMessageType MessageTypeFor(UINT type)
{
  switch (type & 0xF0) {
  case MB_ICONHAND:
    return GTK_MESSAGE_ERROR;
  case MB_ICONQUESTION:
    return GTK_MESSAGE_QUESTION;
  case MB_ICONEXCLAMATION:
    return GTK_MESSAGE_WARNING;
  case MB_ICONASTERISK:
    return GTK_MESSAGE_INFO;
  default:
    return GTK_MESSAGE_OTHER;
  }
}

int RunBox(HWND owner, const char* text, const char* caption, UINT type)
{
  Button buttons[3];
  int count = ButtonsFor(type, buttons);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, MessageTypeFor(type),
                                             GTK_BUTTONS_NONE, "%s", text);
  gtk_window_set_title(GTK_WINDOW(dialog), caption);
  for (int i = 0; i < count; ++i)
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].label, buttons[i].id);
  int defaultIndex = std::min(count - 1, int((type >> 8) & 0xF));
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons[defaultIndex].id);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE); // over a full-screen saver window
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_widget_realize(dialog);
  if (owner) {
    GdkDisplay* display = gdk_display_get_default();
    GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, WindowFromHwnd(owner));
    if (foreign) {
      gdk_window_set_transient_for(gtk_widget_get_window(dialog), foreign);
      g_object_unref(foreign);
    }
  }
  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  while (gtk_events_pending())
    gtk_main_iteration();
  for (int i = 0; i < count; ++i)
    if (buttons[i].id == response)
      return response;
  // Closed by the window manager: Cancel where there is one, else the first button.
  for (int i = 0; i < count; ++i)
    if (buttons[i].id == IDCANCEL)
      return IDCANCEL;
  return buttons[0].id;
}

} // namespace

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
  if (!text)
    text = "";
  if (!caption)
    caption = "Error";
  std::fprintf(stderr, "[%s] %s\n", caption, text);
  std::fflush(stderr);
  Button buttons[3];
  ButtonsFor(type, buttons);
  if (BoxesSuppressed())
    return buttons[0].id;
  std::lock_guard<std::mutex> lock(g_boxMutex);
  if (!GtkReady() || !g_shown.insert(std::string(caption) + '\n' + text).second)
    return buttons[0].id;
  return RunBox(owner, text, caption, type);
}
