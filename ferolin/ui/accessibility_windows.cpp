// Windows: the native controls carry their roles, states and labels to MSAA and UI Automation
// themselves (a field is named by the label just before it), radio groups select with the arrow
// keys, list boxes say each entry's place, and tab labels take "&" mnemonics. What remains is
// naming controls whose native name would be wrong or missing, and speaking statuses.
#include "ferolin/ui/accessibility.h"

#include <windows.h>
#include <oleauto.h>
#include <uiautomationcore.h>

#include <wx/access.h>
#include <wx/msgdlg.h>

#include "ferolin/ui/keyboard.h"

namespace ferolin::ui {
namespace {

// The accessible name and description of a control; everything else comes from the native
// control, to which wx turns for what this leaves unanswered.
class DescribedAccessible : public wxAccessible {
public:
    DescribedAccessible(wxWindow* window, const wxString& name, const wxString& help)
        : wxAccessible(window), name_(name), help_(help) {}

    wxAccStatus GetName(int child, wxString* name) override {
        if (child != wxACC_SELF) return wxACC_NOT_IMPLEMENTED;
        *name = name_;
        return wxACC_OK;
    }

    wxAccStatus GetDescription(int child, wxString* description) override {
        if (child != wxACC_SELF || help_.empty()) return wxACC_NOT_IMPLEMENTED;
        *description = help_;
        return wxACC_OK;
    }

private:
    wxString name_;
    wxString help_;
};

// UI Automation's notification (Windows 10 1709 and later): the way Windows programs hand a
// screen reader a message to speak. Found at run time, so that the program still starts on
// systems without it; mingw-w64's uiautomationcoreapi.h cannot be read as C++, so its two
// functions are declared here.
using HostProvider = HRESULT(WINAPI*)(HWND, IRawElementProviderSimple**);
using RaiseNotification = HRESULT(WINAPI*)(IRawElementProviderSimple*, int kind, int processing, BSTR text,
                                           BSTR activity);
constexpr int NOTIFICATION_ACTION_COMPLETED = 2;
constexpr int NOTIFICATION_IMPORTANT_ALL = 0;

struct NotificationFunctions {
    HostProvider host_provider = nullptr;
    RaiseNotification raise_notification = nullptr;
};

const NotificationFunctions& notification_functions() {
    static const NotificationFunctions functions = [] {
        NotificationFunctions found;
        if (HMODULE library = ::LoadLibraryW(L"UIAutomationCore.dll")) {
            found.host_provider =
                reinterpret_cast<HostProvider>(reinterpret_cast<void*>(::GetProcAddress(library, "UiaHostProviderFromHwnd")));
            found.raise_notification = reinterpret_cast<RaiseNotification>(
                reinterpret_cast<void*>(::GetProcAddress(library, "UiaRaiseNotificationEvent")));
        }
        return found;
    }();
    return functions;
}

void raise_notification(wxWindow* window, const wxString& text) {
    const NotificationFunctions& uia = notification_functions();
    if (!uia.host_provider || !uia.raise_notification) return;
    IRawElementProviderSimple* provider = nullptr;
    if (FAILED(uia.host_provider(static_cast<HWND>(window->GetHandle()), &provider)) || !provider) return;
    BSTR spoken = ::SysAllocString(text.wc_str());
    BSTR activity = ::SysAllocString(L"Ferolin-Status");
    uia.raise_notification(provider, NOTIFICATION_ACTION_COMPLETED, NOTIFICATION_IMPORTANT_ALL, spoken, activity);
    ::SysFreeString(activity);
    ::SysFreeString(spoken);
    provider->Release();
}

}  // namespace

void describe_control(wxWindow* control, const wxString& name, const wxString& help) {
    control->SetName(name);
    if (!help.empty()) control->SetHelpText(help);
    control->SetAccessible(new DescribedAccessible(control, name, help));
}

wxWindow* labelled_field(wxStaticText* label) {
    return static_cast<wxWindow*>(label->GetClientData());
}

void label_control(wxStaticText* label, wxWindow* field) {
    label->SetClientData(field);
}

void correct_label_relations(wxWindow*) {}

void select_on_focus(wxRadioBox*) {}

void add_notebook_page(wxNotebook* notebook, wxWindow* page, const wxString& label) {
    notebook->AddPage(page, label);
}

wxUniChar tab_mnemonic(wxNotebook* notebook, std::size_t page) {
    return mnemonic_of(notebook->GetPageText(page));
}

void keep_field_text_unselected_on_focus() {}

void one_keyboard_stop(wxComboBox*) {}

void read_as_list(wxWindow*) {}

void repair_field_text_runs() {}

void quiet_page_removal(wxNotebook*) {}

void describe_status_bar(wxWindow* status_bar, const wxString& text) {
    status_bar->SetAccessible(new DescribedAccessible(status_bar, text, wxString()));
    ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, static_cast<HWND>(status_bar->GetHandle()), OBJID_CLIENT, CHILDID_SELF);
}

StatusAnnouncer::StatusAnnouncer(wxWindow* parent) : parent_(parent) {}

void StatusAnnouncer::announce(const wxString& text) {
    raise_notification(wxGetTopLevelParent(parent_), text);
}

int show_message_box(const wxString& text, const wxString& title, long style) {
    // Windows' own message box: its title is its name, its buttons speak the user's language.
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxMessageDialog box(top && top->IsShown() ? top : nullptr, text, title, style);
    const int pressed = box.ShowModal();
    if (!(style & wxYES_NO)) return wxOK;
    return pressed == wxID_YES ? wxYES : wxNO;
}

void show_about_box(const wxAboutDialogInfo& info) {
    wxString text = info.GetName() + " " + info.GetVersion() + "\n\n" + info.GetDescription();
    if (info.HasCopyright()) text += "\n\n" + info.GetCopyright();
    show_message_box(text, wxString::FromUTF8("Über ") + info.GetName(), wxOK | wxICON_INFORMATION);
}

}  // namespace ferolin::ui
