#include "ferolin/ui/mainframe.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/menu.h>
#include <wx/stockitem.h>

#include "ferolin/ui/text.h"
#include "support/scripted_dialogs.h"
#include "support/window_fixture.h"

namespace ferolin::ui {
namespace {

using test_support::ScriptedDialogs;

guint tab_mnemonic(wxNotebook* notebook, std::size_t page) {
    GtkWidget* tab =
        gtk_notebook_get_tab_label(GTK_NOTEBOOK(notebook->GetHandle()), notebook->GetPage(page)->GetHandle());
    if (GTK_IS_LABEL(tab)) return gtk_label_get_mnemonic_keyval(GTK_LABEL(tab));
    GList* children = gtk_container_get_children(GTK_CONTAINER(tab));
    guint key = 0;
    for (GList* c = children; c; c = c->next)
        if (GTK_IS_LABEL(c->data)) key = gtk_label_get_mnemonic_keyval(GTK_LABEL(c->data));
    g_list_free(children);
    return key;
}

using MainFrameTest = test_support::WindowTest;

TEST_F(MainFrameTest, StartState) {
    EXPECT_EQ(frame->GetTitle(), to_wx("Ferolin - PDF-Werkzeug"));
    EXPECT_EQ(frame->GetName(), to_wx("Ferolin Hauptfenster"));
    EXPECT_EQ(frame->GetSize(), wxSize(820, 640));
    EXPECT_EQ(frame->status_bar->GetFieldsCount(), 1);
    EXPECT_EQ(frame->status_bar->GetStatusText(), to_wx("Bereit."));
    EXPECT_EQ(frame->notebook->GetName(), to_wx("Hauptbereich mit Werkzeug-Reitern"));
    EXPECT_EQ(frame->notebook->GetHelpText(),
              to_wx("Wechseln Sie mit Strg+Tab oder den Pfeiltasten zwischen den Werkzeug-Reitern."));
    ASSERT_GE(frame->notebook->GetPageCount(), 1u);
    EXPECT_EQ(frame->notebook->GetPageText(0), to_wx("PDF zusammenfügen"));
    EXPECT_EQ(tab_mnemonic(frame->notebook, 0), static_cast<guint>('z'));
    EXPECT_EQ(frame->notebook->GetSelection(), 0);
}

TEST_F(MainFrameTest, MenuHasAboutSeparatorAndExit) {
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 1u);
    EXPECT_EQ(bar->GetMenuLabel(0), to_wx("&Datei"));
    const wxMenuItemList& items = bar->GetMenu(0)->GetMenuItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->GetId(), wxID_ABOUT);
    EXPECT_EQ(items[0]->GetItemLabel(), to_wx("&Über Ferolin\tF1"));
    EXPECT_TRUE(items[1]->IsSeparator());
    EXPECT_EQ(items[2]->GetId(), wxID_EXIT);
    EXPECT_EQ(items[2]->GetItemLabel(), to_wx("&Beenden\tStrg+Q"));
}

TEST_F(MainFrameTest, AboutBoxCarriesNameVersionDescription) {
    wxCommandEvent event(wxEVT_MENU, wxID_ABOUT);
    frame->ProcessWindowEvent(event);
    ASSERT_EQ(dialogs->about_boxes, 1);
    EXPECT_EQ(dialogs->last_about.GetName(), to_wx("Ferolin"));
    EXPECT_EQ(dialogs->last_about.GetVersion(), to_wx("1.4"));
    EXPECT_EQ(dialogs->last_about.GetDescription(),
              to_wx("Ein barrierefreies Werkzeug zum Bearbeiten von PDF-Dateien.\nFunktionen: Zusammenfügen, "
                    "Trennen, Seiten entfernen, Seitenbereich extrahieren, Drehen, Passwortschutz, Metadaten, "
                    "PDF zu Bild, Bild zu PDF, Komprimieren, Wasserzeichen, Seitenzahlen, Signieren "
                    "(Datum/Unterschrift), Textexport, Texterkennung, Entfernen schwarzer Scanrahmen."));
    EXPECT_FALSE(dialogs->last_about.HasCopyright());
    EXPECT_FALSE(dialogs->last_about.HasWebSite());
    EXPECT_FALSE(dialogs->last_about.HasDevelopers());
    EXPECT_FALSE(dialogs->last_about.HasLicence());
}

TEST_F(MainFrameTest, ExitMenuClosesAtOnceWithoutQuestion) {
    wxCommandEvent event(wxEVT_MENU, wxID_EXIT);
    frame->ProcessWindowEvent(event);
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(frame));
    EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(MainFrameTest, ToolkitStockTextsAreGerman) {
    EXPECT_EQ(wxGetStockLabel(wxID_CANCEL), to_wx("Ab&brechen"));
}

TEST_F(MainFrameTest, StatusTextIsReplacedWhole) {
    frame->set_status(to_wx("Ein sehr langer Text über Größe und Übermaß"));
    EXPECT_EQ(frame->status_bar->GetStatusText(), to_wx("Ein sehr langer Text über Größe und Übermaß"));
    frame->set_status(wxString());
    EXPECT_EQ(frame->status_bar->GetStatusText(), wxString());
}

}  // namespace
}  // namespace ferolin::ui
