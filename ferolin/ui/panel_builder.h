// Builds a tab panel from top to bottom: one call gives a control its label, accessible name,
// help text and place in the layout; Tab then visits the controls in the order they were made.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/ctrlsub.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ferolin/operations/choices.h"

namespace ferolin::ui {

// The labels of `choices`, for a radio box.
std::vector<const char*> labels_of(std::span<const Choice> choices);
// The key of the choice selected in `box`, which offers `choices` in their order.
std::string chosen_key(std::span<const Choice> choices, const wxRadioBox* box);

class ToolContext;
class JobRunner;

class PanelBuilder {
public:
    using Handler = std::function<void(wxCommandEvent&)>;

    // Lays out `panel`, which has no sizer yet; its action buttons start jobs of `jobs`.
    explicit PanelBuilder(wxPanel* panel, JobRunner* jobs = nullptr);
    // A tool tab in `parent`: a panel that scrolls when it is taller than the window (so that
    // no control is drawn over another), with the source box of `context` on top.
    static PanelBuilder tool_tab(wxWindow* parent, ToolContext& context);

    wxPanel* panel() const { return panel_; }

    // A wrapped introduction.
    void intro(const char* text, int width = 600);
    // A label that names the control built next, for a control that carries its own title.
    wxStaticText* label(const char* text);
    // A label and the text field it names.
    wxTextCtrl* field(const char* label, const char* name, const char* help, const wxString& value = wxString(),
                      long style = 0);
    // A field without label that shows a result or a path; in a row it takes the spare width.
    wxTextCtrl* display(const char* name, const char* help, const wxString& value = wxString(),
                        long style = wxTE_READONLY, int height = -1);
    wxSpinCtrl* spin(const char* label, const char* name, const char* help, int minimum, int maximum, int value);
    wxCheckBox* check(const char* label, const char* name, const char* help, bool value);
    // A radio box with `title`, after a label when `label` is given; the arrow keys select.
    wxRadioBox* radio(const char* label, const char* title, const std::vector<const char*>& items, long style,
                      const char* name, const char* help);
    // A label and a drop-down choice of `items`; `editable`: a combo box that also takes typed text.
    wxControlWithItems* choice(const char* label, const char* name, const char* help,
                               const std::vector<wxString>& items, bool editable);
    // An empty panel across the width, for controls that come and go.
    wxPanel* area();
    // A label and a single-choice list that takes the spare height.
    wxListBox* list(const char* label, const char* name, const char* help);
    wxButton* button(const char* label, const char* name, const char* help, Handler handler);
    template <class Owner>
    wxButton* button(const char* label, const char* name, const char* help, Owner* owner,
                     void (Owner::*handler)(wxCommandEvent&)) {
        return button(label, name, help, [owner, handler](wxCommandEvent& event) { (owner->*handler)(event); });
    }
    // A button whose handler starts a job: while another job runs it refuses, naming that
    // job's task (its `name`), before any dialog is shown.
    wxButton* action(const char* label, const char* name, const char* help, Handler handler);
    template <class Owner>
    wxButton* action(const char* label, const char* name, const char* help, Owner* owner,
                     void (Owner::*handler)(wxCommandEvent&)) {
        return action(label, name, help, [owner, handler](wxCommandEvent& event) { (owner->*handler)(event); });
    }

    // Groups: the controls built until end() go into a titled static box (as its children),
    // a row from left to right, or a grid of label and control pairs.
    // A box whose controls lie side by side when `orientation` is wxHORIZONTAL; they belong to
    // the box unless `inside` is false (then the box only frames them).
    void begin_box(const char* title, int orientation = wxVERTICAL, bool inside = true);
    void begin_row();
    void begin_grid(int columns);
    void end();

    // Sets the sizer and the keyboard order; returns the panel.
    wxPanel* finish();

private:
    enum class Kind { column, row, grid };
    struct Group {
        wxWindow* parent;
        wxSizer* sizer;
        Kind kind;
        int border;
    };

    Group& group() { return groups_.back(); }
    // Adds a control to the current group: in a column full width unless `natural`; in a row
    // `stretch` takes the spare width.
    void place(wxWindow* control, bool natural, bool stretch = false);
    void place_label(wxStaticText* label);
    wxWindow* remember(wxWindow* control);

    wxPanel* panel_;
    JobRunner* jobs_;
    std::vector<Group> groups_;
    std::vector<wxWindow*> built_;  // in building order
};

}  // namespace ferolin::ui
