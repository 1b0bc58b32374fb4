// What the window smoke programs share: reading a control's name as a Windows screen reader does,
// and printing each check.
#pragma once

#include <windows.h>
#include <oleacc.h>

#include <cstdio>

#include <wx/window.h>

namespace smoke {

inline int failures = 0;

inline void check(bool held, const wxString& what) {
    std::printf("%s %s\n", held ? "ok" : "FEHLER", static_cast<const char*>(what.utf8_str()));
    failures += !held;
}

// The name MSAA gives the window's own accessible object, as NVDA and JAWS ask for it.
inline wxString msaa_name(wxWindow* window) {
    IAccessible* accessible = nullptr;
    if (FAILED(::AccessibleObjectFromWindow(static_cast<HWND>(window->GetHandle()), OBJID_CLIENT, __uuidof(IAccessible),
                                            reinterpret_cast<void**>(&accessible))) ||
        !accessible)
        return wxString::FromUTF8("(kein MSAA-Objekt)");
    VARIANT self;
    ::VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    wxString result = SUCCEEDED(accessible->get_accName(self, &name)) && name ? wxString(name) : wxString("(leer)");
    ::SysFreeString(name);
    accessible->Release();
    return result;
}

}  // namespace smoke
