/*
 * Turns the fields of a PDF form into wx controls and the contents of those controls back into
 * field values to save. Loading reads the form in a job, whose finish step rebuilds the page of
 * fields and the `controls` list. Saving checks the changed values, reads the file again, and
 * writes what differs from that fresh reading. form_source_ names the file whose fields are shown;
 * comparing it with the current path decides whether the form must be read first. The panel has to
 * be built before anything else, as the other steps use its controls.
 */
#include "ferolin/ui/form_tab.h"

#include <algorithm>

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobox.h>
#include <wx/scrolwin.h>
#include <wx/wupdlock.h>

#include "ferolin/ui/accessibility.h"
#include "ferolin/ui/keyboard.h"
#include "ferolin/ui/panel_builder.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {
namespace {

constexpr const char* NONE_CHOSEN = "Keine Auswahl";
constexpr const char* NO_SOURCE_FORM = "Noch kein Formular gelesen: bitte eine PDF-Datei auswählen";

// A computed field gets only the sentence about its calculation, even if it is read-only too. A
// max_length of 0 adds nothing; 10 adds "Höchstens 10 Zeichen."
std::string field_help(const FormField& field) {
    std::string help = std::string(kind_word(field.kind)) + " auf Seite " + std::to_string(field.page) + ".";
    if (field.computed) help += " Sein Wert wird vom Formular berechnet; Ferolin führt keine Skripte aus.";
    else if (field.read_only) help += " Das Formular erlaubt keine Änderung.";
    if (field.max_length > 0) help += " Höchstens " + std::to_string(field.max_length) + " Zeichen.";
    return help;
}

// The field's label as a wx label: its own "&" shown, not taken as a mnemonic.
std::string label_text(const FormField& field) {
    return from_wx(wxControl::EscapeMnemonics(to_wx(spoken_field_name(field)))) + ":";
}

// The item to select for the field's value, moved by one when "Keine Auswahl" comes first. With
// options A, B, C and the value B this gives 1, or 2 with that extra item. A value that matches no
// option gives 0, the first item. _value_of undoes the same shift.
int chosen_index(const FormField& field, bool offers_none) {
    for (std::size_t i = 0; i < field.options.size(); ++i)
        if (field.options[i].value == field.value) return static_cast<int>(i) + (offers_none ? 1 : 0);
    return 0;
}

// Keeps the order of field.options, because chosen_index and _value_of translate between item and
// option by position alone. An option without a text of its own appears as its value.
std::vector<wxString> option_texts(const FormField& field, bool offers_none) {
    std::vector<wxString> texts;
    if (offers_none) texts.push_back(to_wx(NONE_CHOSEN));
    for (const FieldOption& option : field.options) texts.push_back(to_wx(option.shown.empty() ? option.value : option.shown));
    return texts;
}

// Scrolls the tab so that `control`, deep inside it, is in view. (The tab's own scrolling shows
// only its direct children, and the panel of fields is taller than any screen.)
void scroll_into_view(wxScrolled<wxPanel>* tab, wxWindow* control) {
    const wxSize shown = tab->GetClientSize();
    // Goes through screen coordinates because the control's own position is relative to its direct
    // parent, not to the tab.
    const wxRect at(tab->ScreenToClient(control->GetScreenPosition()), control->GetSize());
    if (at.GetTop() >= 0 && at.GetBottom() < shown.y) return;
    int unit_x = 0, unit_y = 0, view_x = 0, view_y = 0;
    tab->GetScrollPixelsPerUnit(&unit_x, &unit_y);
    tab->GetViewStart(&view_x, &view_y);
    // A unit of 0 means no vertical scrolling, and it would be the divisor below.
    if (unit_y <= 0) return;
    // A quarter of the view above it, so that its label shows too.
    const int top = std::max(0, view_y * unit_y + at.GetTop() - shown.y / 4);
    // Scroll counts in units, and -1 leaves the horizontal position alone. With 10 pixels per
    // unit, a view starting at unit 20 and 400 pixels high, and a control 500 pixels below its top
    // edge, top is 200 + 500 - 100 = 600, so it scrolls to unit 60.
    tab->Scroll(-1, top / unit_y);
}

}  // namespace

wxPanel* FormTab::_build_form_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    build.intro(
        "Füllt das Formular der ausgewählten PDF-Datei aus. Jedes Feld erscheint unten als eigenes Eingabefeld, in "
        "der Lesereihenfolge des Formulars, benannt nach seiner Beschriftung. Pflichtfelder sind als solche "
        "benannt. Skripte des Formulars werden nie ausgeführt.");
    summary_display = build.display("Formular", "Sagt, wie viele Felder das Formular hat.", to_wx(NO_SOURCE_FORM));
    fields_area = build.area();
    // _show_form adds each page of fields through GetSizer(), so the area needs its sizer before
    // any form is read.
    fields_area->SetSizer(new wxBoxSizer(wxVERTICAL));
    flatten_check = build.check("Formular a&bschließen (Felder fest in die Seiten übernehmen)", "Formular abschließen",
                                "Übernimmt die ausgefüllten Felder fest in die Seiten. Danach lässt sich das "
                                "Formular nicht mehr ändern, etwa für Formulare, die unveränderlich verschickt "
                                "werden müssen.",
                                false);
    save_button = build.action("Formular spei&chern…", "Formular speichern",
                               "Prüft die eingegebenen Werte, nennt leere Pflichtfelder und fragt nach einem "
                               "Speicherort für das ausgefüllte Formular.",
                               this, &FormTab::on_save);
    wxPanel* panel = build.finish();
    // The fields are read when the tab shows a newly chosen source: on choosing it here, or on
    // coming to the tab after choosing it on another.
    context_.follow_source([this, panel](std::optional<int>) {
        if (context_.notebook->GetCurrentPage() == panel) _load_form();
    });
    context_.notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this, panel](wxBookCtrlEvent& event) {
        event.Skip();
        // Reads only when the fields shown belong to another file, so leaving the tab and coming
        // back keeps what was typed. While a job runs nothing is started; on_save makes up for
        // that by loading the form first.
        if (context_.notebook->GetCurrentPage() == panel && !context_.current_path.empty() &&
            form_source_ != from_wx(context_.current_path) && !context_.jobs.busy())
            _load_form();
    });
    return panel;
}

void FormTab::_load_form() {
    context_._read_source(
        [this](const std::string& source) -> JobRunner::Finish {
            Form form = read_form(source);
            // The form travels by value, since the Finish outlives the reading that made it.
            // Controls are touched only in the Finish, which JobRunner calls after its worker has
            // ended.
            return [this, source, form = std::move(form)] { _show_form(source, form); };
        },
        [this](const std::exception& error) {
            // With no source remembered, coming back to the tab or saving reads the file again
            // instead of taking the empty form for its contents.
            form_source_.clear();
            form_ = Form{};
            _show_form("", form_);
            // Said, not boxed: the file was only chosen; the tools say more when they are used.
            summary_display->SetValue(to_wx(failure_text(error)));
            context_.status_callback(to_wx(failure_text(error)));
        });
}

void FormTab::_show_form(const std::string& source, const Form& form) {
    form_source_ = source;
    form_ = form;
    // The entries point to windows of the page destroyed next, so they must not outlast it.
    controls.clear();
    if (fields_page_) fields_page_->Destroy();
    fields_page_ = nullptr;
    const std::string summary = source.empty() ? "" : form_summary(form);
    // An empty source stands for a failed reading; the caller then writes the failure text into
    // the display itself.
    if (!source.empty()) {
        summary_display->SetValue(to_wx(summary));
        context_.status_callback(to_wx(summary));
    }
    // Drawn once when all fields are there: a form of a thousand fields then takes a moment, not many.
    wxWindowUpdateLocker frozen(fields_area->GetParent());
    if (!form.fields.empty()) {
        // All fields of a form share one page, so destroying that page removes every control at
        // once.
        auto* page = new wxPanel(fields_area);
        PanelBuilder build(page);
        for (const FormField& field : form.fields) _add_control(build, field);
        build.finish();
        fields_area->GetSizer()->Add(page, 0, wxEXPAND);
        fields_page_ = page;
        if (auto* tab = dynamic_cast<wxScrolled<wxPanel>*>(fields_area->GetParent())) {
            // Bound to the page, so the handler goes away with it. The event is not skipped and
            // therefore does not travel on to the tab's own focus scrolling.
            page->Bind(wxEVT_CHILD_FOCUS, [tab](wxChildFocusEvent& event) {
                if (wxWindow* focused = event.GetWindow()) scroll_into_view(tab, focused);
            });
        }
        correct_label_relations(page);
        replace_value_on_first_key(page);
    }
    // From the inside out: the area places the new page, the tab then places the area, and
    // FitInside takes the scroll range from the result.
    fields_area->Layout();
    if (wxWindow* tab = fields_area->GetParent()) {
        tab->Layout();
        tab->FitInside();
    }
}

// Builds the control that suits the field's kind, fills it with the stored value, and records it
// with a copy of the field so that _value_of can translate its contents back.
void FormTab::_add_control(PanelBuilder& build, const FormField& field) {
    const std::string label = label_text(field);
    const std::string name = spoken_field_name(field);
    const std::string help = field_help(field);
    const bool fixed = !changeable(field);
    wxWindow* control = nullptr;
    bool offers_none = false;
    switch (field.kind) {
    case FieldKind::text: {
        // Multiline takes precedence: a field marked both multiline and password gets a plain
        // multiline control.
        long style = field.multiline ? wxTE_MULTILINE : field.password ? wxTE_PASSWORD : 0;
        if (fixed) style |= wxTE_READONLY;
        auto* text = build.field(label.c_str(), name.c_str(), help.c_str(), to_wx(field.value), style);
        // Never shorter than what the file holds: GTK would cut the value to the limit.
        if (field.max_length > 0 && !field.multiline)
            text->SetMaxLength(
                static_cast<unsigned long>(std::max<std::size_t>(field.max_length, text->GetValue().length())));
        if (field.multiline) text->SetMinSize(wxSize(-1, text->GetCharHeight() * 4));
        control = text;
        break;
    }
    case FieldKind::check_box: {
        auto* box = build.check(from_wx(wxControl::EscapeMnemonics(to_wx(name))).c_str(), name.c_str(), help.c_str(),
                                field.value == CHECKED);
        control = box;
        break;
    }
    case FieldKind::radio: {
        // A radio group offers "Keine Auswahl" only while nothing is chosen in the file; with a
        // stored value, its items are just the options.
        offers_none = field.value.empty();
        std::vector<std::string> texts;
        for (const wxString& text : option_texts(field, offers_none)) texts.push_back(from_wx(text));
        // `items` only borrows the characters held by `texts`. It is filled after `texts` is
        // complete, because a growing vector may move its strings and leave the pointers dangling.
        std::vector<const char*> items;
        for (const std::string& text : texts) items.push_back(text.c_str());
        auto* box = build.radio(label.c_str(), name.c_str(), items, wxRA_SPECIFY_COLS, name.c_str(), help.c_str());
        box->SetSelection(chosen_index(field, offers_none));
        control = box;
        break;
    }
    case FieldKind::list:
    case FieldKind::combo: {
        // An editable combo needs no such item, since its text can simply be cleared.
        offers_none = !field.editable;
        auto* choice = build.choice(label.c_str(), name.c_str(), help.c_str(), option_texts(field, offers_none),
                                    field.editable);
        if (auto* combo = dynamic_cast<wxComboBox*>(choice)) {
            // Set first, so that a stored value matching no option still shows. For an option with
            // value "DE" and text "Deutschland" the loop then replaces "DE" by "Deutschland",
            // which _value_of turns back into "DE".
            combo->SetValue(to_wx(field.value));
            for (const FieldOption& option : field.options)
                if (option.value == field.value && !option.shown.empty()) combo->SetValue(to_wx(option.shown));
        } else {
            choice->SetSelection(chosen_index(field, offers_none));
        }
        control = choice;
        break;
    }
    }
    if (fixed) control->Enable(field.kind == FieldKind::text);  // a read-only text can still be read
    controls.push_back({field, control, offers_none});
}

std::string FormTab::_value_of(const FieldControl& entry) const {
    const FormField& field = entry.field;
    if (auto* text = dynamic_cast<wxTextCtrl*>(entry.control)) return from_wx(text->GetValue());
    if (auto* box = dynamic_cast<wxCheckBox*>(entry.control)) return box->GetValue() ? CHECKED : UNCHECKED;
    // Has to come before the wxChoice test: on GTK and Windows wxComboBox derives from wxChoice,
    // and going by its selection would lose text that is not among the options.
    if (auto* combo = dynamic_cast<wxComboBox*>(entry.control)) {
        const std::string typed = from_wx(combo->GetValue());
        for (const FieldOption& option : field.options)
            if (option.shown == typed) return option.value;
        return typed;
    }
    int index = -1;
    if (auto* radio = dynamic_cast<wxRadioBox*>(entry.control)) index = radio->GetSelection();
    if (auto* choice = dynamic_cast<wxChoice*>(entry.control)) index = choice->GetSelection();
    // Undoes the shift of chosen_index. With "Keine Auswahl" in front, item 2 becomes options[1],
    // while item 0 becomes -1 and so yields the empty string, as does a control without a
    // selection.
    index -= entry.offers_none ? 1 : 0;
    return index >= 0 && index < static_cast<int>(field.options.size()) ? field.options[index].value : "";
}

// Compares by full name, not by position, since `base` may be a later reading of the file than the
// one the controls were built from. A field that `base` lacks counts as changed; fields the user
// cannot change are left out.
std::vector<FieldValue> FormTab::_changed_values(const Form& base) const {
    std::vector<FieldValue> values;
    for (const FieldControl& entry : controls) {
        if (!changeable(entry.field)) continue;
        const std::string value = _value_of(entry);
        const auto held = std::find_if(base.fields.begin(), base.fields.end(),
                                       [&](const FormField& field) { return field.full_name == entry.field.full_name; });
        if (held == base.fields.end() || held->value != value) values.push_back({entry.field.full_name, value});
    }
    return values;
}

void FormTab::on_save(wxCommandEvent&) {
    if (!context_._require_source()) return;
    if (form_source_ != from_wx(context_.current_path)) {
        _load_form();  // its fields come first; the user fills them, then saves
        return;
    }
    if (form_.fields.empty()) {
        context_.dialogs.show_message(to_wx(form_summary(form_)), to_wx("Hinweis"), wxOK | wxICON_INFORMATION);
        return;
    }
    // Values typed that the form cannot take are refused before anything else, at their field;
    // what the file held already is no typing of the user's.
    for (const FieldValue& value : _changed_values(form_)) {
        // Always finds an entry, because _changed_values takes its names from the same `controls`.
        const auto entry = std::find_if(controls.begin(), controls.end(),
                                        [&](const FieldControl& each) { return each.field.full_name == value.field; });
        if (!context_._check_input("Fehler in der Eingabe", [&] { check_value(entry->field, value.value); },
                                   entry->control))
            return;
    }
    // What changed is measured against what the file holds now: it may have been saved over.
    context_._read_source(
        [this](const std::string& source) -> JobRunner::Finish {
            Form now = read_form(source);
            return [this, now = std::move(now)] { _save(now); };
        },
        context_._input_failure("Fehler"));
}

void FormTab::_save(const Form& now) {
    const std::vector<FieldValue> values = _changed_values(now);
    // Flattening alone is reason enough to save, so unchanged values stop here only when the box
    // is not ticked. on_save turns back for a form without fields, which is why there is a first
    // control to point to.
    if (values.empty() && !flatten_check->GetValue()) {
        context_._hint("Es wurde noch kein Feld geändert.", controls.front().control);
        return;
    }
    const std::vector<std::string> empty = empty_required_fields(now, values);
    if (!empty.empty()) {
        std::string names;
        for (const std::string& name : empty) names += (names.empty() ? "" : ", ") + name;
        if (context_.dialogs.show_message(to_wx("Pflichtfelder leer: " + names + ". Trotzdem speichern?"),
                                          to_wx("Pflichtfelder leer"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES)
            return;
    }
    if (now.signed_form &&
        context_.dialogs.show_message(to_wx(std::string(SIGNATURE_WILL_BREAK) + " Trotzdem speichern?"),
                                      to_wx("Signatur wird ungültig"),
                                      wxYES_NO | wxNO_DEFAULT | wxICON_WARNING) != wxYES)
        return;
    // Asked after the questions, so that nobody picks a file name and then declines.
    const wxString path = context_._ask_save_path(to_wx("Ausgefülltes Formular speichern als"));
    if (path.empty()) return;
    // A signed form gets this far only after the user agreed to the warning above.
    const FillOptions options{flatten_check->GetValue(), now.signed_form};
    // Everything is copied in, so the job does not depend on controls or members that may change
    // while it runs. The source is form_source_, the file whose fields these values belong to.
    context_._report("Fehler beim Ausfüllen des Formulars", [source = form_source_, path, values, options](Job& job) {
        const int filled = fill_form(source, from_wx(path), values, options, &job);
        return Success{to_wx(fill_status(filled, options.flatten, from_wx(path))),
                       format("Das Formular wurde ausgefüllt und gespeichert unter:\n{0}", {path})};
    });
}

}  // namespace ferolin::ui
