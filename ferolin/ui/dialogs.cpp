#include "ferolin/ui/dialogs.h"

#include <gtk/gtk.h>
#include <wx/app.h>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "ferolin/ui/text.h"

namespace ferolin::ui {

bool confirm_replace(Dialogs& dialogs, const wxString& question) {
    return dialogs.show_message(question, to_wx("Ersetzen bestätigen"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) ==
           wxYES;
}

wxString ask_output_path(Dialogs& dialogs, const FileRequest& request, const wxString& extension) {
    // One question for every way a file is replaced, with "Nein" as its default; the dialog's
    // own question (requests do not ask for it) would default to replacing.
    const auto chosen = dialogs.choose_files(request);
    if (chosen.empty() || chosen.front().empty()) return wxString();
    const wxString path = with_extension(chosen.front(), extension);
    if (wxFileName::Exists(path) &&
        !confirm_replace(dialogs, format("Die Datei „{0}“ existiert bereits. Möchten Sie sie ersetzen?",
                                         {file_name_of(path)})))
        return wxString();
    return path;
}

std::vector<wxString> WxDialogs::choose_files(const FileRequest& request) {
    // A named folder, so that typing a path (Ctrl+L) works; GTK would start in "Recently used".
    wxFileDialog dialog(request.parent, request.message, request.folder.empty() ? wxGetHomeDir() : request.folder,
                        request.default_name, request.wildcard, request.style);
    if (dialog.ShowModal() != wxID_OK) return {};
    if (request.style & wxFD_MULTIPLE) {
        wxArrayString paths;
        dialog.GetPaths(paths);
        return {paths.begin(), paths.end()};
    }
    return {dialog.GetPath()};
}

wxString WxDialogs::choose_folder(wxWindow* parent, const wxString& message, const wxString& folder) {
    wxDirDialog dialog(parent, message, folder.empty() ? wxGetHomeDir() : folder);
    if (dialog.ShowModal() != wxID_OK) return {};
    return dialog.GetPath();
}

int WxDialogs::show_message(const wxString& text, const wxString& title, long style) {
    // GTK's own message box names itself after its kind ("Information"), so a screen reader
    // never says the title; this one carries the title as its accessible name.
    const GtkMessageType kind = (style & wxICON_ERROR)      ? GTK_MESSAGE_ERROR
                                : (style & wxICON_QUESTION) ? GTK_MESSAGE_QUESTION
                                : (style & wxICON_WARNING)  ? GTK_MESSAGE_WARNING
                                                            : GTK_MESSAGE_INFO;
    const bool question = style & wxYES_NO;
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    GtkWindow* owner = top && top->IsShown() ? GTK_WINDOW(top->GetHandle()) : nullptr;
    GtkWidget* box = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, kind,
                                            question ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
                                            static_cast<const char*>(text.utf8_str()));
    gtk_window_set_title(GTK_WINDOW(box), title.utf8_str());
    atk_object_set_name(gtk_widget_get_accessible(box), title.utf8_str());
    if (question) gtk_dialog_set_default_response(GTK_DIALOG(box), (style & wxNO_DEFAULT) ? GTK_RESPONSE_NO : GTK_RESPONSE_YES);
    const int response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    if (!question) return wxOK;
    return response == GTK_RESPONSE_YES ? wxYES : wxNO;
}

void WxDialogs::show_about(const wxAboutDialogInfo& info) {
    // Only the given fields: wx would add the translator credits of its own catalogue (a
    // "Mitwirkende" button) and a missing icon.
    GtkWidget* box = gtk_about_dialog_new();
    GtkAboutDialog* about = GTK_ABOUT_DIALOG(box);
    gtk_about_dialog_set_program_name(about, info.GetName().utf8_str());
    gtk_about_dialog_set_version(about, info.GetVersion().utf8_str());
    gtk_about_dialog_set_comments(about, info.GetDescription().utf8_str());
    GdkPixbuf* no_logo = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 1, 1);
    gdk_pixbuf_fill(no_logo, 0);
    gtk_about_dialog_set_logo(about, no_logo);
    g_object_unref(no_logo);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

}  // namespace ferolin::ui
