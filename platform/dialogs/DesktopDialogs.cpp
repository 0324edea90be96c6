/*
 * Shows modal GTK dialogs and returns the user's answer as plain values. Each call first makes
 * sure that GTK is running, then builds its dialog, runs GTK's nested loop until a response
 * arrives, copies the result out of the widgets and destroys them. The countdown also hangs a
 * timer on that loop, whose callback renews the text or ends the dialog. Without a display, calls
 * return at once with an empty or false result.
 */
#include "platform/dialogs/DesktopDialogs.h"

#include <gtk/gtk.h>

#include <cstdlib>

namespace platform {

namespace {

// A variable that is set but empty counts as unset, so either X11 or Wayland must be named with a
// real value.
bool displayNamed()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// Shared between showCountdown and its timer. It lives on that function's stack and borrows the
// caller's tick, so the timer must not outlive the call.
struct Countdown {
    GtkWidget* dialog;
    const std::function<std::optional<std::string>()>* tick;
    // Set when tick reports the end of the wait; it tells that ending apart from a cancel, and
    // also that the timer has already removed itself.
    bool over { false };
};

gboolean countdownTick(gpointer data)
{
    auto* countdown = static_cast<Countdown*>(data);
    std::optional<std::string> next = (*countdown->tick)();
    if (!next) {
        countdown->over = true;
        // Makes the gtk_dialog_run in showCountdown return, as if a button had been pressed.
        gtk_dialog_response(GTK_DIALOG(countdown->dialog), GTK_RESPONSE_ACCEPT);
        return G_SOURCE_REMOVE;
    }
    // The text goes through "%s" so that a percent sign in it is shown, not read as a format.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(countdown->dialog), "%s", next->c_str());
    return G_SOURCE_CONTINUE;
}

// Ends a dialog. Destroying it frees its child widgets, so anything read from them must be copied
// first; and because the loop turns here, a timer that refers to the dialog must be gone by now.
void finish(GtkWidget* dialog)
{
    gtk_widget_destroy(dialog);
    // The window leaves the screen before the caller goes on.
    while (gtk_events_pending())
        gtk_main_iteration();
}

} // namespace

bool DesktopDialogs::available()
{
    // Evaluated once, on the first call, and kept for the life of the process: a display that
    // appears later is not noticed.
    static const bool opened = [] {
        if (!displayNamed())
            return false;
        // GTK may have been started already (by the web view); it then keeps the display it has.
        if (gdk_display_get_default())
            return true;
        // GTK would otherwise set the process's locale from the environment, which changes how
        // the runtime prints and parses numbers.
        gtk_disable_setlocale();
        // Unlike gtk_init, the checking form returns false when the display cannot be opened,
        // where gtk_init would end the process.
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return opened;
}

std::optional<std::string> DesktopDialogs::askForText(const std::string& title, const std::string& placeholder)
{
    if (!available())
        return std::nullopt;
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        title.c_str(), nullptr, GTK_DIALOG_MODAL, "Cancel", GTK_RESPONSE_CANCEL, "OK", GTK_RESPONSE_OK, nullptr);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), placeholder.c_str());
    // Together with the default response below, this makes Enter in the field act as OK.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_entry_set_input_hints(GTK_ENTRY(entry), GtkInputHints(GTK_INPUT_HINT_NO_SPELLCHECK | GTK_INPUT_HINT_LOWERCASE));
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), entry);
    gtk_widget_show_all(dialog);
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    std::optional<std::string> text;
    // The string belongs to the entry, so it is copied before finish destroys it. OK on an empty
    // field gives an empty string, which differs from the nothing of a cancel.
    if (response == GTK_RESPONSE_OK)
        text = gtk_entry_get_text(GTK_ENTRY(entry));
    finish(dialog);
    return text;
}

void DesktopDialogs::showMessage(const std::string& title, const std::string& message, const std::string& button)
{
    if (!available())
        return;
    // The title serves twice, as the bold first line and as the window's title. GTK's stock
    // buttons are left out so that the caller's label can be used.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s", title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), button.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_run(GTK_DIALOG(dialog));
    finish(dialog);
}

bool DesktopDialogs::showCountdown(
    const std::string& title, const std::string& message, const std::function<std::optional<std::string>()>& tick)
{
    if (!available())
        return false;
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s", title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Cancel", GTK_RESPONSE_CANCEL);
    Countdown countdown { dialog, &tick };
    // The first tick comes a second after the dialog opens, so the message given is what the user
    // sees until then.
    guint timer = g_timeout_add(1000, countdownTick, &countdown);
    gtk_dialog_run(GTK_DIALOG(dialog));
    // A timer that returned G_SOURCE_REMOVE no longer exists, and removing it again would make
    // GLib complain. After a cancel it is still running and has to stop before finish turns the
    // loop.
    if (!countdown.over)
        g_source_remove(timer);
    finish(dialog);
    return countdown.over;
}

std::optional<std::string> DesktopDialogs::chooseImageFile(const std::string& title, const std::string& folder)
{
    if (!available())
        return std::nullopt;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "Cancel",
        GTK_RESPONSE_CANCEL, "Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Restricts the choice to local files, since the result is handed back as a file system path.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    // With no folder given, the chooser starts wherever GTK decides.
    if (!folder.empty())
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    // The pictures the picker hands over: what the player decodes.
    GtkFileFilter* pictures = gtk_file_filter_new();
    gtk_file_filter_set_name(pictures, "Pictures");
    // A file is listed when it matches either a type or a pattern, so one whose type isn't
    // recognised still shows by its extension.
    for (const char* type : { "image/jpeg", "image/png" })
        gtk_file_filter_add_mime_type(pictures, type);
    for (const char* pattern : { "*.jpg", "*.jpeg", "*.JPG", "*.JPEG", "*.png", "*.PNG" })
        gtk_file_filter_add_pattern(pictures, pattern);
    // The chooser takes over the filter's floating reference, so it isn't released here.
    gtk_file_chooser_add_filter(chooser, pictures);
    std::optional<std::string> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // The path may be null even after Open, in which case nothing is returned; otherwise the
        // caller owns it, and it is copied and then freed with g_free.
        if (gchar* path = gtk_file_chooser_get_filename(chooser)) {
            chosen = std::string(path);
            g_free(path);
        }
    }
    finish(dialog);
    return chosen;
}

} // namespace platform
