// Windows: native controls carry their roles and states to MSAA and UI Automation, and a field
// is named by the label just before it. What remains is naming controls whose native name
// would be wrong or missing, and speaking the log lines as UI Automation notifications.
#include "tessaro/speech.h"

#include <windows.h>
#include <oleauto.h>
#include <uiautomationcore.h>

#include <wx/access.h>
#include <wx/app.h>
#include <wx/msgdlg.h>

namespace tessaro {
namespace {

// The accessible name of a control; everything else comes from the native control, to which
// wx turns for what this leaves unanswered.
class NamedAccessible : public wxAccessible {
public:
    NamedAccessible(wxWindow* window, const wxString& name) : wxAccessible(window), name_(name) {}

    wxAccStatus GetName(int child, wxString* name) override {
        if (child != wxACC_SELF) return wxACC_NOT_IMPLEMENTED;
        *name = name_;
        return wxACC_OK;
    }

private:
    wxString name_;
};

// UI Automation's notification (Windows 10 1709 and later), found at run time so that the
// program still starts without it; mingw-w64's uiautomationcoreapi.h cannot be read as C++, so
// its two functions are declared here.
using HostProvider = HRESULT(WINAPI*)(HWND, IRawElementProviderSimple**);
using RaiseNotification = HRESULT(WINAPI*)(IRawElementProviderSimple*, int kind, int processing, BSTR text,
                                           BSTR activity);
constexpr int NOTIFICATION_OTHER = 4;
constexpr int NOTIFICATION_IMPORTANT_ALL = 0;  // every line spoken, none dropped for a newer one

void raise_notification(wxWindow* window, const wxString& text) {
    static const auto [host_provider, raise] = [] {
        HMODULE library = ::LoadLibraryW(L"UIAutomationCore.dll");
        return std::pair{
            library ? reinterpret_cast<HostProvider>(
                          reinterpret_cast<void*>(::GetProcAddress(library, "UiaHostProviderFromHwnd")))
                    : nullptr,
            library ? reinterpret_cast<RaiseNotification>(
                          reinterpret_cast<void*>(::GetProcAddress(library, "UiaRaiseNotificationEvent")))
                    : nullptr};
    }();
    IRawElementProviderSimple* provider = nullptr;
    if (!host_provider || !raise || FAILED(host_provider(static_cast<HWND>(window->GetHandle()), &provider)) ||
        !provider)
        return;
    BSTR spoken = ::SysAllocString(text.wc_str());
    BSTR activity = ::SysAllocString(L"Tessaro-Protokoll");
    raise(provider, NOTIFICATION_OTHER, NOTIFICATION_IMPORTANT_ALL, spoken, activity);
    ::SysFreeString(activity);
    ::SysFreeString(spoken);
    provider->Release();
}

}  // namespace

void name_for_screen_reader(wxWindow* control, const wxString& name) {
    control->SetName(name);
    control->SetAccessible(new NamedAccessible(control, name));
}

void make_dialog_for_screen_reader(wxWindow*) {
    // A wxDialog is a native dialog window, with that role.
}

void label_for_screen_reader(wxStaticText* label, wxWindow* field) {
    name_for_screen_reader(field, wxStripMenuCodes(label->GetLabel()));
}

void Announcer::announce(const wxString& text) {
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

}  // namespace tessaro
