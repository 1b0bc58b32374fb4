#include "tessaro/speech.h"

#include <gtk/gtk.h>
#include <wx/app.h>

namespace tessaro {
namespace {

// The widget that takes the focus: the view inside a scrolled window, else the control's own.
GtkWidget* focus_widget(wxWindow* control) {
    GtkWidget* widget = control->GetHandle();
    while (widget && (GTK_IS_SCROLLED_WINDOW(widget) || GTK_IS_VIEWPORT(widget)))
        widget = gtk_bin_get_child(GTK_BIN(widget));
    return widget;
}

AtkObject* accessible_of(wxWindow* control) {
    GtkWidget* widget = focus_widget(control);
    return widget ? gtk_widget_get_accessible(widget) : nullptr;
}

// wx makes each static text the mnemonic label of the next window created, which would make a
// spoken log line the label, and so the name a screen reader says, of a dialog opened next.
void keep_without_mnemonic_widget(GObject* label, GParamSpec*, gpointer) {
    if (gtk_label_get_mnemonic_widget(GTK_LABEL(label))) gtk_label_set_mnemonic_widget(GTK_LABEL(label), nullptr);
}

}  // namespace

void name_for_screen_reader(wxWindow* control, const wxString& name) {
    if (AtkObject* accessible = accessible_of(control)) atk_object_set_name(accessible, name.utf8_str());
}

void make_dialog_for_screen_reader(wxWindow* dialog) {
    if (AtkObject* accessible = accessible_of(dialog)) atk_object_set_role(accessible, ATK_ROLE_DIALOG);
}

void label_for_screen_reader(wxStaticText* label, wxWindow* field) {
    GtkWidget* target = focus_widget(field);
    if (!GTK_IS_LABEL(label->GetHandle()) || !target) return;
    gtk_label_set_mnemonic_widget(GTK_LABEL(label->GetHandle()), target);
    AtkObject* label_accessible = gtk_widget_get_accessible(label->GetHandle());
    AtkObject* field_accessible = gtk_widget_get_accessible(target);
    atk_object_add_relationship(field_accessible, ATK_RELATION_LABELLED_BY, label_accessible);
    atk_object_add_relationship(label_accessible, ATK_RELATION_LABEL_FOR, field_accessible);
}

void Announcer::announce(const wxString& text) {
    constexpr std::size_t KEPT_LABELS = 8;
    if (labels_.size() >= KEPT_LABELS) {
        labels_.front()->Destroy();
        labels_.erase(labels_.begin());
    }
    auto* label = new wxStaticText(parent_, wxID_ANY, wxString(), wxPoint(0, 0), wxSize(1, 1));
    label->Hide();
    if (GTK_IS_LABEL(label->GetHandle())) {
        g_signal_connect(label->GetHandle(), "notify::mnemonic-widget", G_CALLBACK(keep_without_mnemonic_widget),
                         nullptr);
    }
    if (AtkObject* accessible = accessible_of(label)) {
        atk_object_set_role(accessible, ATK_ROLE_NOTIFICATION);
        atk_object_set_name(accessible, text.utf8_str());
    }
    labels_.push_back(label);
    label->CallAfter([label] { label->Show(); });
}

// GTK's own message box names itself after its kind ("Information"), so a screen reader never
// says the title; this one carries the title as its accessible name.
int show_message_box(const wxString& text, const wxString& title, long style) {
    const GtkMessageType kind = (style & wxICON_ERROR)      ? GTK_MESSAGE_ERROR
                                : (style & wxICON_QUESTION) ? GTK_MESSAGE_QUESTION
                                                            : GTK_MESSAGE_INFO;
    const bool question = style & wxYES_NO;
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    GtkWindow* owner = top && top->IsShown() ? GTK_WINDOW(top->GetHandle()) : nullptr;
    GtkWidget* box = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, kind, question ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK,
                                            "%s", static_cast<const char*>(text.utf8_str()));
    gtk_window_set_title(GTK_WINDOW(box), title.utf8_str());
    atk_object_set_name(gtk_widget_get_accessible(box), title.utf8_str());
    if (question) gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
    const int response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    return response == GTK_RESPONSE_YES ? wxYES : question ? wxNO : wxOK;
}

}  // namespace tessaro
