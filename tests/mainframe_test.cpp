/*
 * Checks the main window as a user meets it: title, size, status bar, tabs, menu, About box and
 * closing. The tests share the WindowTest fixture, which supplies the frame and the scripted
 * dialogs, and they send menu commands as events straight to the frame, so no menu has to be
 * opened. The tab tests read the Alt letters from the GTK widgets beneath the notebook and compare
 * them with the tool table, so a new row there is covered without a new test.
 */
#include "ferolin/ui/mainframe.h"

#include <optional>
#include <set>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/stockitem.h>

#include "ferolin/operations/tools.h"
#include "ferolin/ui/text.h"
#include "support/scripted_dialogs.h"
#include "support/window_fixture.h"

namespace ferolin::ui {
namespace {

using test_support::ScriptedDialogs;

// Returns the lower-case GDK key value of a tab's Alt letter. 0 means that no label was found,
// while a label without a mnemonic gives GDK_KEY_VoidSymbol.
guint tab_mnemonic(wxNotebook* notebook, std::size_t page) {
    GtkWidget* tab =
        gtk_notebook_get_tab_label(GTK_NOTEBOOK(notebook->GetHandle()), notebook->GetPage(page)->GetHandle());
    // The tab is either a bare label or a container holding one; in a container with several
    // labels the last one decides.
    if (GTK_IS_LABEL(tab)) return gtk_label_get_mnemonic_keyval(GTK_LABEL(tab));
    GList* children = gtk_container_get_children(GTK_CONTAINER(tab));
    guint key = 0;
    for (GList* c = children; c; c = c->next)
        if (GTK_IS_LABEL(c->data)) key = gtk_label_get_mnemonic_keyval(GTK_LABEL(c->data));
    // The caller owns the list nodes but not the widgets in them, so only the list is freed.
    g_list_free(children);
    return key;
}

using MainFrameTest = test_support::WindowTest;

TEST_F(MainFrameTest, StartState) {
    EXPECT_EQ(frame->GetTitle(), to_wx("Ferolin - PDF-Werkzeug"));
    EXPECT_EQ(frame->GetName(), to_wx("Ferolin Hauptfenster"));
    // At least its usual size, as large as its tallest tab needs, and never beyond the screen.
    const wxRect screen = wxDisplay(frame).GetClientArea();
    // Together with the upper limits below, this needs a display whose client area is at least 820
    // by 640.
    EXPECT_GE(frame->GetSize().x, 820);
    EXPECT_GE(frame->GetSize().y, 640);
    EXPECT_LE(frame->GetSize().x, screen.width);
    EXPECT_LE(frame->GetSize().y, screen.height);
    EXPECT_EQ(frame->status_bar->GetFieldsCount(), 1);
    EXPECT_EQ(frame->status_bar->GetStatusText(), to_wx("Bereit."));
    EXPECT_EQ(frame->notebook->GetName(), to_wx("Hauptbereich mit Werkzeug-Reitern"));
    EXPECT_EQ(frame->notebook->GetHelpText(),
              to_wx("Wechseln Sie mit Strg+Tab oder den Pfeiltasten zwischen den Werkzeug-Reitern."));
    // ASSERT rather than EXPECT, because the checks that follow index page 0.
    ASSERT_GE(frame->notebook->GetPageCount(), 1u);
    EXPECT_EQ(frame->notebook->GetPageText(0), to_wx("PDF zusammenfügen"));
    EXPECT_EQ(tab_mnemonic(frame->notebook, 0), static_cast<guint>('z'));
    EXPECT_EQ(frame->notebook->GetSelection(), 0);
}

TEST_F(MainFrameTest, MenuHasAboutSeparatorAndExit) {
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 1u);
    EXPECT_EQ(bar->GetMenuLabel(0), to_wx("Datei")) << "no Alt letter that a tab has";
    const wxMenuItemList& items = bar->GetMenu(0)->GetMenuItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->GetId(), wxID_ABOUT);
    // The text after the tab character is the shortcut; GetItemLabel returns it along with the &
    // marker.
    EXPECT_EQ(items[0]->GetItemLabel(), to_wx("&Über Ferolin\tF1"));
    EXPECT_TRUE(items[1]->IsSeparator());
    EXPECT_EQ(items[2]->GetId(), wxID_EXIT);
    EXPECT_EQ(items[2]->GetItemLabel(), to_wx("&Beenden\tStrg+Q"));
}

TEST_F(MainFrameTest, AboutBoxCarriesNameVersionDescription) {
    wxCommandEvent event(wxEVT_MENU, wxID_ABOUT);
    // The handler runs before this call returns, so the box is already counted on the next line.
    frame->ProcessWindowEvent(event);
    ASSERT_EQ(dialogs->about_boxes, 1);
    EXPECT_EQ(dialogs->last_about.GetName(), to_wx("Ferolin"));
    EXPECT_EQ(dialogs->last_about.GetVersion(), to_wx("1.4"));
    // The lead sentence, then every tool of the table by its About name, in the table's order.
    const std::string description = from_wx(dialogs->last_about.GetDescription());
    const std::string lead = "Ein barrierefreies Werkzeug zum Bearbeiten von PDF-Dateien.\nFunktionen: ";
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(description.rfind(lead, 0), 0u) << description;
    std::size_t after = lead.size();
    for (const auto& tool : ferolin::tools()) {
        const std::size_t at = description.find(tool.about_name, after);
        EXPECT_NE(at, std::string::npos) << tool.about_name;
        // The next search starts at this match, which enforces the table's order. A missing name
        // leaves the start where it was, so one gap does not fail the names after it.
        if (at != std::string::npos) after = at;
    }
    EXPECT_EQ(description.back(), '.');
    EXPECT_FALSE(dialogs->last_about.HasCopyright());
    EXPECT_FALSE(dialogs->last_about.HasWebSite());
    EXPECT_FALSE(dialogs->last_about.HasDevelopers());
    EXPECT_FALSE(dialogs->last_about.HasLicence());
}

// Every row of the tool table has its tab, found by name, whose Alt letter is the one the row
// marks and no other tab's.
TEST_F(MainFrameTest, EveryToolHasItsTabWithALetterOfItsOwn) {
    std::set<guint> letters;
    for (const auto& tool : ferolin::tools()) {
        SCOPED_TRACE(tool.key);
        std::optional<std::size_t> page;
        for (std::size_t i = 0; i < frame->notebook->GetPageCount(); ++i)
            if (frame->notebook->GetPageText(i) == to_wx(tab_name(tool))) page = i;
        ASSERT_TRUE(page) << "no tab " << tab_name(tool);
        const std::string label = tool.tab_label;
        const auto marker = label.find('&');
        ASSERT_NE(marker, std::string::npos);
        // GTK reports mnemonics in lower case, so the marked letter is lowered too. A single byte
        // is read after the &, which fits ASCII letters: "&z" gives the key value of z.
        const guint letter = gdk_keyval_to_lower(gdk_unicode_to_keyval(static_cast<unsigned char>(label[marker + 1])));
        EXPECT_EQ(tab_mnemonic(frame->notebook, *page), letter);
        // insert reports false for a letter that an earlier tool already put in the set.
        EXPECT_TRUE(letters.insert(letter).second) << "the letter " << label[marker + 1] << " is taken";
    }
}

TEST_F(MainFrameTest, ExitMenuClosesAtOnceWithoutQuestion) {
    wxCommandEvent event(wxEVT_MENU, wxID_EXIT);
    frame->ProcessWindowEvent(event);
    // Closing a top-level window only queues it for deletion, so the frame pointer can still be
    // used here.
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(frame));
    EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(MainFrameTest, ToolkitStockTextsAreGerman) {
    // By default wxGetStockLabel keeps the mnemonic, hence the & in the expected text.
    EXPECT_EQ(wxGetStockLabel(wxID_CANCEL), to_wx("Ab&brechen"));
}

TEST_F(MainFrameTest, StatusTextIsReplacedWhole) {
    frame->set_status(to_wx("Ein sehr langer Text über Größe und Übermaß"));
    EXPECT_EQ(frame->status_bar->GetStatusText(), to_wx("Ein sehr langer Text über Größe und Übermaß"));
    // An empty text must clear the field and not be passed over.
    frame->set_status(wxString());
    EXPECT_EQ(frame->status_bar->GetStatusText(), wxString());
}

}  // namespace
}  // namespace ferolin::ui
