/*
 * Keeps two parallel sequences in step: the full paths and the file names in the list box. A
 * handler that adds, removes, swaps or clears entries changes both at the same index and then
 * reports one status text. build() has to run first, since the handlers work on the list box it
 * creates.
 */
#include "ferolin/ui/file_list.h"

#include <utility>

#include <wx/filedlg.h>
#include <wx/filename.h>

#include "ferolin/ui/text.h"

namespace ferolin::ui {

FileList::FileList(const FileListTexts& texts, StatusCallback status_callback, Dialogs& dialogs)
    : texts_(texts), status_callback_(std::move(status_callback)), dialogs_(dialogs) {}

void FileList::build(PanelBuilder& build) {
    const FileListTexts& texts = texts_;
    listbox = build.list(texts.list.label, texts.list.name, texts.list.help);
    build.begin_row();
    const auto add = [&](const ControlTexts& button, void (FileList::*handler)(wxCommandEvent&)) {
        return build.button(button.label, button.name, button.help, this, handler);
    };
    add_button = add(texts.add, &FileList::on_add);
    remove_button = add(texts.remove, &FileList::on_remove);
    up_button = add(texts.up, &FileList::on_move_up);
    down_button = add(texts.down, &FileList::on_move_down);
    clear_button = add(texts.clear, &FileList::on_clear);
    build.end();
}

wxString FileList::start_folder() const {
    // Tests for an empty list first, since back() on an empty vector is undefined.
    return paths.empty() ? wxString() : wxPathOnly(paths.back());
}

void FileList::on_add(wxCommandEvent&) {
    const auto chosen =
        dialogs_.choose_files({listbox->GetParent(), to_wx(texts_.dialog_message), to_wx(texts_.wildcard), wxString(),
                               wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST, start_folder()});
    if (chosen.empty()) return;
    // Both sides grow at the end, so their indices stay equal. A file chosen twice gets two
    // entries.
    for (const auto& path : chosen) {
        paths.push_back(path);
        listbox->Append(file_name_of(path));
    }
    status_callback_(format(texts_.added, {wxString::Format("%zu", chosen.size())}));
}

void FileList::on_remove(wxCommandEvent&) {
    const int selected = listbox->GetSelection();
    if (selected == wxNOT_FOUND) {
        status_callback_(to_wx(texts_.none_marked));
        return;
    }
    // Read before Delete, which removes the text with its row.
    const wxString name = listbox->GetString(selected);
    listbox->Delete(selected);
    // Erased by index, not by name: files from two folders can show the same name.
    paths.erase(paths.begin() + selected);
    status_callback_(format(texts_.removed, {name}));
}

void FileList::on_move_up(wxCommandEvent&) {
    _move(-1, texts_.moved_up);
}

void FileList::on_move_down(wxCommandEvent&) {
    _move(+1, texts_.moved_down);
}

void FileList::_move(int offset, const char* status) {
    const int selected = listbox->GetSelection();
    const int target = selected + offset;
    // wxNOT_FOUND needs its own test: it is -1, so moving down would give target 0, which passes
    // the range check. With three entries, index 0 moved up gives -1 and index 2 moved down gives
    // 3; both return without a status.
    if (selected == wxNOT_FOUND || target < 0 || target >= static_cast<int>(listbox->GetCount())) return;
    _swap(selected, target);
    listbox->SetSelection(target);  // the selection stays on the moved file
    status_callback_(to_wx(status));
}

void FileList::_swap(int i, int j) {
    std::swap(paths[i], paths[j]);
    const wxString text_i = listbox->GetString(i);
    listbox->SetString(i, listbox->GetString(j));
    listbox->SetString(j, text_i);
}

void FileList::on_clear(wxCommandEvent&) {
    listbox->Clear();
    paths.clear();
    status_callback_(to_wx(texts_.cleared));
}

}  // namespace ferolin::ui
