/*
 * Adjusts the GTK widgets and ATK accessibles behind wx controls, so that names, label relations,
 * roles and keyboard focus reach a screen reader as intended. Many functions start from the wx
 * handle, go down to the widget that takes the focus and change it or its accessible. Some act
 * once, at the call; others connect signal handlers that keep correcting later changes.
 * label_control() has to come before correct_label_relations() reaches the same label, because the
 * handler connected there restores the widget on record. The replaced text function and its saved
 * originals are shared by the whole process.
 */
#include "ferolin/ui/accessibility.h"

#include <gtk/gtk.h>
#include <wx/app.h>

#include <iterator>
#include <string>
#include <vector>

namespace ferolin::ui {
namespace {

// Key under which label_control() stores the target on the GTK label. A label without this entry
// reads back as null, which restore_mnemonic_widget() takes to mean "labels nothing".
constexpr const char* LABELLED_WIDGET = "ferolin-labelled-widget";

bool is_editable_combo(GtkWidget* widget) {
    return widget && GTK_IS_COMBO_BOX(widget) && gtk_combo_box_get_has_entry(GTK_COMBO_BOX(widget));
}

// The widget that takes the keyboard focus: the view inside a scrolled window (list boxes,
// multi-line text fields), the entry of a combo box that takes typed text, else the control's
// own widget.
GtkWidget* focus_widget(wxWindow* control) {
    GtkWidget* widget = control->GetHandle();
    // Loops because these containers nest, for example a scrolled window around a viewport around
    // the view. An empty container yields null, which ends the loop and is returned, so callers
    // check for it.
    while (widget && (GTK_IS_SCROLLED_WINDOW(widget) || GTK_IS_VIEWPORT(widget) || is_editable_combo(widget))) {
        widget = gtk_bin_get_child(GTK_BIN(widget));
    }
    return widget;
}

// The accessible still belongs to its widget: callers must not unref it, and must take a reference
// of their own to keep it longer.
AtkObject* accessible_of(wxWindow* control) {
    GtkWidget* widget = focus_widget(control);
    return widget ? gtk_widget_get_accessible(widget) : nullptr;
}

}  // namespace

void describe_control(wxWindow* control, const wxString& name, const wxString& help) {
    control->SetName(name);
    if (!help.empty()) control->SetHelpText(help);
    // May hold null when the control has no focus widget; the loop below skips it.
    std::vector<AtkObject*> described{accessible_of(control)};
    // The combo box around an entry is named too: the reader meets it when leaving the entry.
    if (is_editable_combo(control->GetHandle())) described.push_back(gtk_widget_get_accessible(control->GetHandle()));
    for (AtkObject* accessible : described) {
        if (!accessible) continue;
        atk_object_set_name(accessible, name.utf8_str());
        if (!help.empty()) atk_object_set_description(accessible, help.utf8_str());
    }
}

wxWindow* labelled_field(wxStaticText* label) {
    // Relies on the client data holding a wxWindow pointer or null, so nothing else may store
    // client data on a label passed here.
    return static_cast<wxWindow*>(label->GetClientData());
}

void label_control(wxStaticText* label, wxWindow* field) {
    // Recorded before the early return below, so labelled_field() answers even when no GTK
    // relation can be made.
    label->SetClientData(field);
    GtkWidget* label_widget = label->GetHandle();
    GtkWidget* target = focus_widget(field);
    if (!GTK_IS_LABEL(label_widget) || !target) return;
    // Changing the mnemonic widget notifies at once, while the record below is not yet written.
    // With the guard already connected, its handler would therefore put the old target back.
    gtk_label_set_mnemonic_widget(GTK_LABEL(label_widget), target);
    g_object_set_data(G_OBJECT(label_widget), LABELLED_WIDGET, target);
    AtkObject* label_accessible = gtk_widget_get_accessible(label_widget);
    AtkObject* field_accessible = gtk_widget_get_accessible(target);
    // ATK does not add the opposite relation by itself, so both directions are set.
    atk_object_add_relationship(field_accessible, ATK_RELATION_LABELLED_BY, label_accessible);
    atk_object_add_relationship(label_accessible, ATK_RELATION_LABEL_FOR, field_accessible);
}

namespace {

// Points `label` back at the widget that label_control() gave it, or at none.
void restore_mnemonic_widget(GtkLabel* label) {
    auto* labelled = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(label), LABELLED_WIDGET));
    // The comparison also ends the recursion: setting the widget notifies, the handler comes back
    // here, and this time both are equal.
    if (gtk_label_get_mnemonic_widget(label) != labelled) gtk_label_set_mnemonic_widget(label, labelled);
}

void on_mnemonic_widget_changed(GObject* label, GParamSpec*, gpointer) {
    restore_mnemonic_widget(GTK_LABEL(label));
}

// Has the signature of a GTK callback so that it can hand itself to gtk_container_forall(), which
// also visits internal children. Labels are corrected once now and again at each later change.
void guard_labels_below(GtkWidget* widget, gpointer) {
    if (GTK_IS_LABEL(widget)) {
        restore_mnemonic_widget(GTK_LABEL(widget));
        g_signal_connect(widget, "notify::mnemonic-widget", G_CALLBACK(on_mnemonic_widget_changed), nullptr);
    }
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), guard_labels_below, nullptr);
}

}  // namespace

// Covers only the labels that exist at the time of the call; a label created later needs its own
// call, as in StatusAnnouncer::announce().
void correct_label_relations(wxWindow* root) {
    guard_labels_below(root->GetHandle(), nullptr);
}

namespace {

// The label inside a notebook tab widget.
GtkLabel* find_tab_label(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget)) return GTK_LABEL(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkLabel* found = nullptr;
    // Searches depth first and stops at the first label. The list is a copy that has to be freed;
    // the widgets in it are not owned.
    for (GList* child = children; child && !found; child = child->next)
        found = find_tab_label(GTK_WIDGET(child->data));
    g_list_free(children);
    return found;
}

// wx's "&x" mnemonic in GTK's "_x" form; literal underscores are doubled.
wxString gtk_mnemonic(const wxString& label) {
    // A doubled && has to be tested before the single one, or it would yield two mnemonics.
    // "R&ein_aus && mehr" becomes "R_ein__aus & mehr".
    wxString result;
    for (std::size_t i = 0; i < label.length(); ++i) {
        const wxUniChar c = label[i];
        if (c == '_') {
            result += "__";
        } else if (c == '&' && i + 1 < label.length() && label[i + 1] == '&') {
            result += '&';
            ++i;
        } else {
            result += (c == '&') ? wxUniChar('_') : c;
        }
    }
    return result;
}

}  // namespace

namespace {

// Activating the button switches off the previous one of its group. Returning FALSE lets GTK's own
// focus handling go on.
gboolean select_focused_item(GtkWidget* button, GdkEvent*, gpointer) {
    if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)))
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), TRUE);
    return FALSE;
}

void connect_radio_buttons(GtkWidget* widget) {
    if (GTK_IS_RADIO_BUTTON(widget)) {
        g_signal_connect(widget, "focus-in-event", G_CALLBACK(select_focused_item), nullptr);
        return;
    }
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next) connect_radio_buttons(GTK_WIDGET(child->data));
    g_list_free(children);
}

}  // namespace

void select_on_focus(wxRadioBox* box) {
    connect_radio_buttons(box->GetHandle());
}

void add_notebook_page(wxNotebook* notebook, wxWindow* page, const wxString& label) {
    // The tab widget exists only once the page is added. If no label is found in it, the text set
    // by wx stays.
    notebook->AddPage(page, label);
    GtkWidget* tab = gtk_notebook_get_tab_label(GTK_NOTEBOOK(notebook->GetHandle()), page->GetHandle());
    if (GtkLabel* tab_label = tab ? find_tab_label(tab) : nullptr) {
        gtk_label_set_text_with_mnemonic(tab_label, gtk_mnemonic(label).utf8_str());
    }
}

wxUniChar tab_mnemonic(wxNotebook* notebook, std::size_t page) {
    GtkWidget* tab = gtk_notebook_get_tab_label(GTK_NOTEBOOK(notebook->GetHandle()), notebook->GetPage(page)->GetHandle());
    GtkLabel* label = tab ? find_tab_label(tab) : nullptr;
    // A label without a mnemonic has a key value with no Unicode character, so the conversion
    // gives 0. `page` must be a valid index, since the page is dereferenced above.
    return label ? wxUniChar(gdk_keyval_to_unicode(gdk_keyval_to_lower(gtk_label_get_mnemonic_keyval(label))))
                 : wxUniChar(0);
}

void keep_field_text_unselected_on_focus() {
    // Applies to all entries of the application, not to one field, and needs GTK to be
    // initialised.
    g_object_set(gtk_settings_get_default(), "gtk-entry-select-on-focus", FALSE, nullptr);
}

namespace {

// The combo box's button is an internal child, which gtk_container_forall() visits and
// gtk_container_get_children() would leave out. The button can still be clicked with the mouse.
void keep_focus_off_buttons(GtkWidget* widget) {
    if (GTK_IS_BUTTON(widget)) gtk_widget_set_can_focus(widget, FALSE);
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* part, gpointer) { keep_focus_off_buttons(part); },
                             nullptr);
}

}  // namespace

void one_keyboard_stop(wxComboBox* box) {
    keep_focus_off_buttons(box->GetHandle());
}

namespace {

using RunAttributes = AtkAttributeSet* (*)(AtkText*, gint, gint*, gint*);

// The library's own function for each field type, before it was replaced.
struct ReplacedRuns {
    GType type;
    RunAttributes original;
};
// One slot for each entry of `types` in repair_field_text_runs(). Static storage starts zeroed, so
// a null `original` means that nothing was replaced.
ReplacedRuns replaced_runs[2];

AtkAttributeSet* whole_text_run(AtkText* text, gint offset, gint* start, gint* end) {
    RunAttributes original = nullptr;
    // The last match wins: a spin button's accessible is also an entry's accessible, and the more
    // specific type has the later slot.
    for (const auto& replaced : replaced_runs) {
        if (replaced.original && G_TYPE_CHECK_INSTANCE_TYPE(text, replaced.type)) original = replaced.original;
    }
    // The original supplies the attributes; the range it reports is then overwritten. "Keine Datei
    // ausgewählt" gives 0 to 22 for whatever offset is asked.
    AtkAttributeSet* attributes = original ? original(text, offset, start, end) : nullptr;
    *start = 0;
    *end = atk_text_get_character_count(text);
    return attributes;
}


// Every entry is a list item whose name ends with its place, as a list says it ("b.pdf 2 von
// 3"); the hidden column header is none.
void make_list_items(AtkObject* list, gpointer, gpointer) {
    // Entries are collected first because each name needs the total. Every child arrives with a
    // reference, which is kept for entries until they are named and dropped at once for the
    // others.
    std::vector<AtkObject*> entries;
    const int count = atk_object_get_n_accessible_children(list);
    for (int i = 0; i < count; ++i) {
        AtkObject* child = atk_object_ref_accessible_child(list, i);
        if (!child) continue;
        if (ATK_IS_TEXT(child) && atk_object_get_role(child) != ATK_ROLE_COLUMN_HEADER &&
            atk_object_get_role(child) != ATK_ROLE_TABLE_COLUMN_HEADER)
            entries.push_back(child);
        else
            g_object_unref(child);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (atk_object_get_role(entries[i]) != ATK_ROLE_LIST_ITEM) atk_object_set_role(entries[i], ATK_ROLE_LIST_ITEM);
        gchar* text = atk_text_get_text(ATK_TEXT(entries[i]), 0, -1);
        const std::string name = std::string(text ? text : "") + " " + std::to_string(i + 1) + " von " +
                                 std::to_string(entries.size());
        g_free(text);
        // Names are set only when they differ, so an unchanged list causes no name events. As they
        // are built from the text and not from the old name, places do not pile up.
        if (name != (atk_object_get_name(entries[i]) ? atk_object_get_name(entries[i]) : ""))
            atk_object_set_name(entries[i], name.c_str());
        g_object_unref(entries[i]);
    }
}

// After the entries changed (added, removed, moved), once GTK has updated its own objects.
gboolean renew_list_items(gpointer list) {
    make_list_items(ATK_OBJECT(list), nullptr, nullptr);
    // Drops the reference that on_entries_changed() took for this one run.
    g_object_unref(list);
    return G_SOURCE_REMOVE;
}

void on_entries_changed(gpointer list) {
    // The reference keeps the accessible alive until the idle call. Ten inserted rows queue ten
    // runs, of which the later ones find little or nothing to change.
    g_idle_add(renew_list_items, g_object_ref(list));
}

}  // namespace

void read_as_list(wxWindow* list_box) {
    AtkObject* list = accessible_of(list_box);
    if (!list) return;
    atk_object_set_role(list, ATK_ROLE_LIST);
    // No entry is named here; that happens when the active entry or the rows next change. Only the
    // model set at this moment is watched.
    g_signal_connect(list, "active-descendant-changed", G_CALLBACK(make_list_items), nullptr);
    GtkWidget* view = focus_widget(list_box);
    if (GTK_IS_TREE_VIEW(view)) {
        GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
        for (const char* change : {"row-inserted", "row-deleted", "row-changed", "rows-reordered"})
            g_signal_connect_swapped(model, change, G_CALLBACK(on_entries_changed), list);
    }
}

void repair_field_text_runs() {
    // Creating one field's accessible registers the accessible types of fields.
    GtkWidget* probe = gtk_spin_button_new_with_range(0, 1, 1);
    // Takes over the floating reference, so that the unref at the end disposes of the probe.
    g_object_ref_sink(probe);
    gtk_widget_get_accessible(probe);
    const char* types[] = {"GtkEntryAccessible", "GtkSpinButtonAccessible"};
    for (std::size_t i = 0; i < std::size(types); ++i) {
        const GType type = g_type_from_name(types[i]);
        // Skips an unknown type name and a slot already filled, so a repeated call changes
        // nothing.
        if (!type || replaced_runs[i].original) continue;
        auto* text = static_cast<AtkTextIface*>(g_type_interface_peek(g_type_class_ref(type), ATK_TYPE_TEXT));
        // Types can share one interface table. If it already holds whole_text_run, saving that as
        // the original would make the function call itself without end.
        if (!text || !text->get_run_attributes || text->get_run_attributes == whole_text_run) continue;
        // The original is saved before the table changes, so whole_text_run() can find it from its
        // first call.
        replaced_runs[i] = {type, text->get_run_attributes};
        text->get_run_attributes = whole_text_run;
    }
    g_object_unref(probe);
}

void quiet_page_removal(wxNotebook* notebook) {
    if (AtkObject* accessible = gtk_widget_get_accessible(notebook->GetHandle()))
        gtk_accessible_set_widget(GTK_ACCESSIBLE(accessible), nullptr);
}

void describe_status_bar(wxWindow* status_bar, const wxString& text) {
    AtkObject* accessible = gtk_widget_get_accessible(status_bar->GetHandle());
    if (!accessible) return;
    atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
    atk_object_set_name(accessible, text.utf8_str());
}

// The labels become children of `parent`, which owns them and must outlive the announcer.
StatusAnnouncer::StatusAnnouncer(wxWindow* parent) : parent_(parent) {}

void StatusAnnouncer::announce(const wxString& text) {
    // A screen reader reads a label's name some time after the event; only old ones go.
    constexpr std::size_t KEPT_LABELS = 8;
    // The ninth text removes the first label, so at most eight exist at once.
    if (labels_.size() >= KEPT_LABELS) {
        labels_.front()->Destroy();
        labels_.erase(labels_.begin());
    }
    // The label stays empty and one pixel in size; the text is carried only by its accessible
    // name.
    auto* label = new wxStaticText(parent_, wxID_ANY, wxString(), wxPoint(0, 0), wxSize(1, 1));
    label->Hide();
    // Else it becomes the label, and so the spoken name, of the next window: a dialog, say.
    correct_label_relations(label);
    if (AtkObject* accessible = accessible_of(label)) {
        atk_object_set_role(accessible, ATK_ROLE_NOTIFICATION);
        atk_object_set_name(accessible, text.utf8_str());
    }
    labels_.push_back(label);
    // Posted to the label itself, so a pending call is discarded if the label is destroyed first.
    label->CallAfter([label] { label->Show(); });
}

int show_message_box(const wxString& text, const wxString& title, long style) {
    // GTK's own message box names itself after its kind ("Information"), so a screen reader
    // never says the title; this one carries the title as its accessible name.
    const GtkMessageType kind = (style & wxICON_ERROR)      ? GTK_MESSAGE_ERROR
                                : (style & wxICON_QUESTION) ? GTK_MESSAGE_QUESTION
                                : (style & wxICON_WARNING)  ? GTK_MESSAGE_WARNING
                                                            : GTK_MESSAGE_INFO;
    const bool question = style & wxYES_NO;
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    // A hidden main window, as during start-up, is not used as owner; the box then stands alone.
    GtkWindow* owner = top && top->IsShown() ? GTK_WINDOW(top->GetHandle()) : nullptr;
    // The text is passed through "%s" so that a percent sign in it is not read as a format.
    GtkWidget* box = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, kind,
                                            question ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
                                            static_cast<const char*>(text.utf8_str()));
    gtk_window_set_title(GTK_WINDOW(box), title.utf8_str());
    atk_object_set_name(gtk_widget_get_accessible(box), title.utf8_str());
    if (question) gtk_dialog_set_default_response(GTK_DIALOG(box), (style & wxNO_DEFAULT) ? GTK_RESPONSE_NO : GTK_RESPONSE_YES);
    const int response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    if (!question) return wxOK;
    // Closing the box without choosing a button counts as no.
    return response == GTK_RESPONSE_YES ? wxYES : wxNO;
}

void show_about_box(const wxAboutDialogInfo& info) {
    // Only the given fields: wx would add the translator credits of its own catalogue (a
    // "Mitwirkende" button) and a missing icon.
    GtkWidget* box = gtk_about_dialog_new();
    GtkAboutDialog* about = GTK_ABOUT_DIALOG(box);
    gtk_about_dialog_set_program_name(about, info.GetName().utf8_str());
    gtk_about_dialog_set_version(about, info.GetVersion().utf8_str());
    gtk_about_dialog_set_comments(about, info.GetDescription().utf8_str());
    // Without a logo GTK would show the default window icon, so a single transparent pixel is
    // given instead. The dialog holds its own reference to it.
    GdkPixbuf* no_logo = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 1, 1);
    gdk_pixbuf_fill(no_logo, 0);
    gtk_about_dialog_set_logo(about, no_logo);
    g_object_unref(no_logo);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

}  // namespace ferolin::ui
