// The status callback through which every tab reports: replaces the status bar text.
#pragma once

#include <functional>

#include <wx/string.h>

namespace ferolin::ui {

using StatusCallback = std::function<void(const wxString&)>;

}  // namespace ferolin::ui
