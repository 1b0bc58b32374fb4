#include "ferolin/ui/panel_builder.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>

#include "ferolin/ui/accessibility.h"
#include "ferolin/ui/text.h"
#include "ferolin/ui/tool_context.h"

namespace ferolin::ui {

std::vector<const char*> labels_of(std::span<const Choice> choices) {
    std::vector<const char*> labels;
    for (const Choice& choice : choices) labels.push_back(choice.label);
    return labels;
}

std::string chosen_key(std::span<const Choice> choices, const wxRadioBox* box) {
    const int selected = box->GetSelection();
    return choices[selected >= 0 && static_cast<std::size_t>(selected) < choices.size() ? selected : 0].key;
}
namespace {

constexpr int PANEL_BORDER = 10;
constexpr int INNER_BORDER = 5;

// A single-line field at least as tall as a line of its font with the field's frame: GTK gives
// its estimate before the field has its style, which at a large font clips the typed text at top
// and bottom.
void fit_height_to_font(wxTextCtrl* field) {
    if (field->IsMultiLine()) return;
    constexpr int FRAME = 16;  // the field's padding and border above and below the text
    field->SetMinSize(wxSize(field->GetMinSize().x, std::max(field->GetBestSize().y, field->GetCharHeight() + FRAME)));
}

}  // namespace

PanelBuilder::PanelBuilder(wxPanel* panel, JobRunner* jobs) : panel_(panel), jobs_(jobs) {
    groups_.push_back({panel, new wxBoxSizer(wxVERTICAL), Kind::column, PANEL_BORDER});
}

PanelBuilder PanelBuilder::tool_tab(wxWindow* parent, ToolContext& context) {
    auto* panel = new wxScrolled<wxPanel>(parent);
    // Both ways: at a large font a row of controls can be wider than the screen.
    panel->SetScrollRate(10, 10);
    PanelBuilder build(panel, &context.jobs);
    // The source box's field and button belong to the panel, not to the box.
    build.begin_box("Quelldatei", wxHORIZONTAL, false);
    wxTextCtrl* field = build.display("Pfad der ausgewählten PDF-Datei",
                                      "Zeigt den vollständigen Pfad der aktuell ausgewählten PDF-Datei an.",
                                      to_wx("Keine Datei ausgewählt"));
    wxButton* choose = build.button(
        "PDF &auswählen...", "PDF-Quelldatei auswählen",
        "Öffnet einen Dialog, um die PDF-Datei auszuwählen, auf die dieses Werkzeug angewendet wird.", &context,
        &ToolContext::on_choose_file);
    build.end();
    context.path_displays.push_back(field);
    context.choose_buttons.push_back(choose);
    return build;
}

void PanelBuilder::intro(const char* text, int width) {
    auto* intro = new wxStaticText(group().parent, wxID_ANY, to_wx(text));
    intro->Wrap(width);
    place(remember(intro), false);
    // Wrapped anew to what the panel shows of its width, so that reading it at a large font needs
    // no sideways scrolling.
    wxWindow* panel = panel_;
    panel->Bind(wxEVT_SIZE, [intro, panel, width, original = to_wx(text), wrapped = width](wxSizeEvent& event) mutable {
        event.Skip();
        constexpr int NARROWEST = 200;
        const int fitting = std::clamp(panel->GetClientSize().x - 2 * PANEL_BORDER, NARROWEST, width);
        if (fitting == wrapped) return;
        wrapped = fitting;
        intro->SetLabel(original);
        intro->Wrap(fitting);
    });
}

wxStaticText* PanelBuilder::label(const char* text) {
    auto* label = new wxStaticText(group().parent, wxID_ANY, to_wx(text));
    place_label(label);
    return label;
}

wxTextCtrl* PanelBuilder::field(const char* label_text, const char* name, const char* help, const wxString& value,
                                long style) {
    wxStaticText* named_by = label(label_text);
    auto* field = new wxTextCtrl(group().parent, wxID_ANY, value, wxDefaultPosition, wxDefaultSize, style);
    fit_height_to_font(field);
    describe_control(field, to_wx(name), to_wx(help));
    label_control(named_by, field);
    place(remember(field), false);
    return field;
}

wxTextCtrl* PanelBuilder::display(const char* name, const char* help, const wxString& value, long style, int height) {
    auto* field = new wxTextCtrl(group().parent, wxID_ANY, value, wxDefaultPosition, wxSize(-1, height), style);
    fit_height_to_font(field);
    describe_control(field, to_wx(name), to_wx(help));
    place(remember(field), false, true);
    return field;
}

wxSpinCtrl* PanelBuilder::spin(const char* label_text, const char* name, const char* help, int minimum, int maximum,
                               int value) {
    wxStaticText* named_by = label(label_text);
    // As wide as a page number of a very long document needs from the start: a range that
    // grows later (to the pages of the chosen file) would otherwise not fit its field.
    constexpr int WIDEST = 9999999;
    auto* field = new wxSpinCtrl(group().parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxSP_ARROW_KEYS, minimum, std::max(maximum, WIDEST), value);
    field->SetMinSize(field->GetBestSize());
    field->SetRange(minimum, maximum);
    describe_control(field, to_wx(name), to_wx(help));
    label_control(named_by, field);
    place(remember(field), true);
    return field;
}

wxCheckBox* PanelBuilder::check(const char* label_text, const char* name, const char* help, bool value) {
    auto* box = new wxCheckBox(group().parent, wxID_ANY, to_wx(label_text));
    box->SetValue(value);
    describe_control(box, to_wx(name), to_wx(help));
    place(remember(box), true);
    return box;
}

wxRadioBox* PanelBuilder::radio(const char* label_text, const char* title, const std::vector<const char*>& items,
                                long style, const char* name, const char* help) {
    wxStaticText* named_by = label_text ? label(label_text) : nullptr;
    wxArrayString choices;
    for (const char* item : items) choices.Add(to_wx(item));
    // A box with a label of its own shows no title: the screen reader would say both.
    const auto make = [&](long layout) {
        return new wxRadioBox(group().parent, wxID_ANY, named_by ? wxString() : to_wx(title), wxDefaultPosition,
                              wxDefaultSize, choices, 1, layout);
    };
    auto* box = make(style);
    // A row of choices wider than the window shows at its usual size (a large font) becomes a
    // column, which needs no sideways scrolling.
    constexpr int WIDEST_ROW = 760;
    if ((style & wxRA_SPECIFY_ROWS) && box->GetBestSize().x > WIDEST_ROW) {
        box->Destroy();
        style = (style & ~wxRA_SPECIFY_ROWS) | wxRA_SPECIFY_COLS;
        box = make(style);
    }
    describe_control(box, to_wx(name), to_wx(help));
    if (named_by) label_control(named_by, box);
    select_on_focus(box);
    // A box of rows fills the width like the fields around it; a box of columns keeps its size.
    place(remember(box), style & wxRA_SPECIFY_COLS);
    return box;
}

wxControlWithItems* PanelBuilder::choice(const char* label_text, const char* name, const char* help,
                                         const std::vector<wxString>& items, bool editable) {
    wxStaticText* named_by = label(label_text);
    wxArrayString choices;
    for (const wxString& item : items) choices.Add(item);
    wxControlWithItems* control = nullptr;
    if (editable) {
        auto* box = new wxComboBox(group().parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, choices);
        one_keyboard_stop(box);  // the entry, where Alt+Down opens the list
        control = box;
    } else {
        control = new wxChoice(group().parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, choices);
    }
    describe_control(control, to_wx(name), to_wx(help));
    label_control(named_by, control);
    place(remember(control), true);
    return control;
}

wxPanel* PanelBuilder::area() {
    auto* area = new wxPanel(group().parent);
    place(remember(area), false);
    return area;
}

wxListBox* PanelBuilder::list(const char* label_text, const char* name, const char* help) {
    wxStaticText* named_by = label(label_text);
    auto* list = new wxListBox(group().parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    describe_control(list, to_wx(name), to_wx(help));
    label_control(named_by, list);
    read_as_list(list);
    group().sizer->Add(remember(list), 1, wxALL | wxEXPAND, group().border);
    return list;
}

wxButton* PanelBuilder::button(const char* label_text, const char* name, const char* help, Handler handler) {
    auto* button = new wxButton(group().parent, wxID_ANY, to_wx(label_text));
    describe_control(button, to_wx(name), to_wx(help));
    button->Bind(wxEVT_BUTTON, std::move(handler));
    place(remember(button), true);
    return button;
}

wxButton* PanelBuilder::action(const char* label_text, const char* name, const char* help, Handler handler) {
    if (!jobs_) throw std::logic_error("an action button needs the window's jobs");
    return button(label_text, name, help,
                  [jobs = jobs_, handler = std::move(handler), task = to_wx(name)](wxCommandEvent& event) {
                      if (jobs->refuse_while_busy()) return;
                      jobs->set_origin(wxDynamicCast(event.GetEventObject(), wxWindow), task);
                      handler(event);
                  });
}

void PanelBuilder::begin_box(const char* title, int orientation, bool inside) {
    auto* box = new wxStaticBoxSizer(orientation, group().parent, to_wx(title));
    remember(box->GetStaticBox());
    group().sizer->Add(box, 0, wxALL | wxEXPAND, group().border);
    groups_.push_back({inside ? box->GetStaticBox() : group().parent, box,
                       orientation == wxHORIZONTAL ? Kind::row : Kind::column, INNER_BORDER});
}

void PanelBuilder::begin_row() {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    const bool in_column = group().kind == Kind::column;
    group().sizer->Add(row, 0, in_column ? wxEXPAND : 0);
    groups_.push_back({group().parent, row, Kind::row, INNER_BORDER});
}

void PanelBuilder::begin_grid(int columns) {
    auto* grid = new wxFlexGridSizer(columns, PANEL_BORDER, PANEL_BORDER);
    group().sizer->Add(grid, 0, wxALL, group().border);
    groups_.push_back({group().parent, grid, Kind::grid, 0});
}

void PanelBuilder::end() {
    if (groups_.size() > 1) groups_.pop_back();
}

wxPanel* PanelBuilder::finish() {
    panel_->SetSizer(groups_.front().sizer);
    // The keyboard moves among siblings: each control follows the one built before it in the
    // same parent.
    std::map<wxWindow*, wxWindow*> last_in;
    for (wxWindow* control : built_) {
        wxWindow*& previous = last_in[control->GetParent()];
        if (previous) control->MoveAfterInTabOrder(previous);
        previous = control;
    }
    return panel_;
}

void PanelBuilder::place(wxWindow* control, bool natural, bool stretch) {
    const Group& current = group();
    switch (current.kind) {
        case Kind::column:
            current.sizer->Add(control, 0, natural ? wxALL : wxALL | wxEXPAND, current.border);
            break;
        case Kind::row:
            current.sizer->Add(control, stretch ? 1 : 0, stretch ? wxALL | wxEXPAND : wxALL, current.border);
            break;
        case Kind::grid:
            current.sizer->Add(control);
            break;
    }
}

void PanelBuilder::place_label(wxStaticText* label) {
    remember(label);
    if (group().kind == Kind::column)
        group().sizer->Add(label, 0, wxLEFT | wxTOP, group().border);
    else
        place(label, true);
}

wxWindow* PanelBuilder::remember(wxWindow* control) {
    built_.push_back(control);
    return control;
}

}  // namespace ferolin::ui
