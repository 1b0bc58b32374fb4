"""Starts the real Ferolin and reads its controls back through AT-SPI, as Orca does."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_tree  # noqa: E402

FEROLIN = os.environ.get("FEROLIN_BINARY", "ferolin")
MAKE_TEST_FORM = os.environ.get("FEROLIN_MAKE_TEST_FORM", "make-test-form")
FIELD_ROLES = {pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
               pyatspi.ROLE_COMBO_BOX}

# Accessible name, description, role of the frame, the notebook and every merge-tab control.
EXPECTED = [
    ("Ferolin Hauptfenster", "", pyatspi.ROLE_FRAME),
    ("Hauptbereich mit Werkzeug-Reitern",
     "Wechseln Sie mit Strg+Tab oder den Pfeiltasten zwischen den Werkzeug-Reitern.", pyatspi.ROLE_PAGE_TAB_LIST),
    ("Liste der PDF-Dateien in Reihenfolge",
     "Enthält die ausgewählten PDF-Dateien in der Reihenfolge, in der sie zusammengefügt werden. "
     "Mit den Schaltflächen Nach oben und Nach unten kann die Reihenfolge geändert werden.", None),
    ("PDF-Datei hinzufügen",
     "Öffnet einen Dialog, um eine oder mehrere PDF-Dateien zur Liste hinzuzufügen.", pyatspi.ROLE_PUSH_BUTTON),
    ("Ausgewählte Datei aus Liste entfernen",
     "Entfernt die in der Liste markierte PDF-Datei aus der Liste.", pyatspi.ROLE_PUSH_BUTTON),
    ("Markierte Datei in der Liste nach oben verschieben",
     "Verschiebt die markierte Datei eine Position nach oben in der Reihenfolge.", pyatspi.ROLE_PUSH_BUTTON),
    ("Markierte Datei in der Liste nach unten verschieben",
     "Verschiebt die markierte Datei eine Position nach unten in der Reihenfolge.", pyatspi.ROLE_PUSH_BUTTON),
    ("Gesamte Liste leeren", "Entfernt alle Dateien aus der Liste.", pyatspi.ROLE_PUSH_BUTTON),
    ("PDF-Dateien zusammenfügen und speichern",
     "Fügt alle Dateien aus der Liste in der angezeigten Reihenfolge zu einer einzigen PDF-Datei zusammen "
     "und fragt nach einem Speicherort.", pyatspi.ROLE_PUSH_BUTTON),
    # Page tools.
    ("Art der Trennung auswählen",
     "Wählen Sie, ob jede Seite eine eigene Datei wird, ob je N Seiten einen Teil bilden, oder ob an jedem "
     "Lesezeichen der obersten Ebene ein neuer Teil beginnt, benannt nach dem Lesezeichen.", None),
    ("Seiten je Teil",
     "Geben Sie ein, wie viele Seiten jeder Teil haben soll; der letzte Teil kann weniger haben.",
     pyatspi.ROLE_SPIN_BUTTON),
    ("PDF zerlegen",
     "Fragt nach einem Zielordner und speichert dort jeden Teil der ausgewählten PDF-Datei als eigene Datei.",
     pyatspi.ROLE_PUSH_BUTTON),
    ("Zu entfernende Seitenzahlen",
     "Geben Sie die Seitenzahlen ein, die entfernt werden sollen. Mehrere Zahlen durch Komma trennen, "
     "Bereiche mit Bindestrich angeben, zum Beispiel 1,3,5-8", pyatspi.ROLE_TEXT),
    ("Eingegebene Seiten entfernen und Ergebnis speichern",
     "Entfernt die eingegebenen Seitenzahlen aus der PDF-Datei und fragt anschließend nach einem Speicherort "
     "für das Ergebnis.", pyatspi.ROLE_PUSH_BUTTON),
    ("Erste Seite des zu extrahierenden Bereichs",
     "Geben Sie die Nummer der ersten Seite ein, die extrahiert werden soll.", pyatspi.ROLE_SPIN_BUTTON),
    ("Letzte Seite des zu extrahierenden Bereichs",
     "Geben Sie die Nummer der letzten Seite ein, die extrahiert werden soll.", pyatspi.ROLE_SPIN_BUTTON),
    ("Seitenbereich extrahieren und Ergebnis speichern",
     "Extrahiert den angegebenen Seitenbereich und fragt anschließend nach einem Speicherort für das Ergebnis.",
     pyatspi.ROLE_PUSH_BUTTON),
    ("Drehwinkel im Uhrzeigersinn auswählen",
     "Wählen Sie, um wie viel Grad im Uhrzeigersinn alle Seiten gedreht werden sollen.", None),
    ("PDF drehen und Ergebnis speichern",
     "Dreht alle Seiten um den gewählten Winkel und fragt anschließend nach einem Speicherort für das Ergebnis.",
     pyatspi.ROLE_PUSH_BUTTON),
    # Arranging pages.
    ("Neue Reihenfolge",
     "Geben Sie die Seitenzahlen in der neuen Reihenfolge ein, zum Beispiel 1-3,10,4-9. 10-1 kehrt zehn Seiten "
     "um, 1,1,2 wiederholt die erste Seite. Nicht genannte Seiten entfallen.", pyatspi.ROLE_TEXT),
    ("In neuer Reihenfolge speichern",
     "Sagt die neue Reihenfolge an und fragt anschließend nach einem Speicherort für das Ergebnis.",
     pyatspi.ROLE_PUSH_BUTTON),
    ("Reihenfolge umkehren",
     "Speichert alle Seiten in umgekehrter Reihenfolge, die letzte zuerst, und fragt nach einem Speicherort.",
     pyatspi.ROLE_PUSH_BUTTON),
    ("Reihenfolge der Rückseiten im Scan",
     "Wählen Sie, in welcher Reihenfolge die Rückseiten gescannt wurden. Wer den Stapel umdreht, erhält die "
     "Rückseite des letzten Blattes zuerst.", None),
    ("Rückseiten-Datei wählen",
     "Öffnet einen Dialog, um eine eigene PDF-Datei mit den Rückseiten zu wählen.", pyatspi.ROLE_PUSH_BUTTON),
    ("Eigene Rückseiten-Datei nicht verwenden", "Die Rückseiten folgen wieder in der ausgewählten Datei.",
     pyatspi.ROLE_PUSH_BUTTON),
    ("Duplex-Scan zusammenführen",
     "Legt Vorder- und Rückseiten abwechselnd hintereinander, sagt die Reihenfolge an und fragt nach einem "
     "Speicherort für das Ergebnis.", pyatspi.ROLE_PUSH_BUTTON),
    # Password and information tabs.
    ("Neues Passwort für die PDF-Datei",
     "Geben Sie das Passwort ein, mit dem die PDF-Datei beim Öffnen geschützt werden soll.",
     pyatspi.ROLE_PASSWORD_TEXT),
    ("PDF-Datei mit Passwort verschlüsseln",
     "Verschlüsselt die ausgewählte PDF-Datei mit dem eingegebenen Passwort und fragt anschließend nach einem "
     "Speicherort.", pyatspi.ROLE_PUSH_BUTTON),
    ("Aktuelles Passwort der PDF-Datei",
     "Geben Sie das aktuelle Passwort der PDF-Datei ein, um den Passwortschutz zu entfernen.",
     pyatspi.ROLE_PASSWORD_TEXT),
    ("Passwortschutz der PDF-Datei entfernen",
     "Entfernt den Passwortschutz der ausgewählten PDF-Datei, sofern das eingegebene Passwort korrekt ist, und "
     "fragt anschließend nach einem Speicherort.", pyatspi.ROLE_PUSH_BUTTON),
    ("Informationen zur PDF-Datei anzeigen",
     "Zeigt Seitenzahl, Titel, Autor und Verschlüsselungsstatus der ausgewählten PDF-Datei an.",
     pyatspi.ROLE_PUSH_BUTTON),
    ("Angezeigte Informationen zur PDF-Datei", "Zeigt die ermittelten Informationen zur PDF-Datei als Text an.",
     pyatspi.ROLE_TEXT),
    ("Neuer Titel der PDF-Datei", "Geben Sie den neuen Titel der PDF-Datei ein.", pyatspi.ROLE_TEXT),
    ("Neuer Autor der PDF-Datei", "Geben Sie den neuen Autor der PDF-Datei ein.", pyatspi.ROLE_TEXT),
    ("Geänderte Metadaten speichern",
     "Speichert eine Kopie der PDF-Datei mit dem eingegebenen Titel und Autor an einem gewählten Speicherort.",
     pyatspi.ROLE_PUSH_BUTTON),
    # Conversion and text-export tabs.
    ("Bildformat für den Export auswählen",
     "Wählen Sie, in welchem Bildformat die Seiten gespeichert werden sollen: PNG (verlustfrei) oder JPG "
     "(kleinere Dateien).", None),
    ("PDF-Seiten als Bilddateien exportieren",
     "Fragt nach einem Zielordner und speichert dort jede Seite der ausgewählten PDF-Datei als eigene Bilddatei.",
     pyatspi.ROLE_PUSH_BUTTON),
    ("Liste der Bilddateien in Reihenfolge",
     "Enthält die ausgewählten Bilddateien in der Reihenfolge, in der sie als Seiten in die neue PDF-Datei "
     "übernommen werden.", None),
    ("Bilddateien hinzufügen",
     "Öffnet einen Dialog, um eine oder mehrere Bilddateien zur Liste hinzuzufügen (PNG, JPG, BMP, TIFF).",
     pyatspi.ROLE_PUSH_BUTTON),
    ("Ausgewähltes Bild aus Liste entfernen", "Entfernt die in der Liste markierte Bilddatei aus der Liste.",
     pyatspi.ROLE_PUSH_BUTTON),
    ("Markiertes Bild in der Liste nach oben verschieben",
     "Verschiebt die markierte Bilddatei eine Position nach oben.", pyatspi.ROLE_PUSH_BUTTON),
    ("Markiertes Bild in der Liste nach unten verschieben",
     "Verschiebt die markierte Bilddatei eine Position nach unten.", pyatspi.ROLE_PUSH_BUTTON),
    ("Gesamte Bilderliste leeren", "Entfernt alle Bilder aus der Liste.", pyatspi.ROLE_PUSH_BUTTON),
    ("Bilder zu PDF-Datei zusammenfügen",
     "Fügt alle Bilder aus der Liste in der angezeigten Reihenfolge zu einer einzigen PDF-Datei zusammen und "
     "fragt nach einem Speicherort.", pyatspi.ROLE_PUSH_BUTTON),
    ("Text der PDF-Datei als TXT-Datei exportieren",
     "Liest den gesamten Text der ausgewählten PDF-Datei aus und speichert ihn als TXT-Datei an einem gewählten "
     "Speicherort.", pyatspi.ROLE_PUSH_BUTTON),
    # Compression, watermark and page-number tabs.
    ("Komprimierungsstufe auswählen",
     "Wählen Sie, wie stark die PDF-Datei komprimiert werden soll. Niedrig ergibt die kleinste Datei bei "
     "geringster Bildqualität, Hoch ergibt eine größere Datei bei besserer Bildqualität.", None),
    ("PDF-Datei komprimieren und speichern",
     "Komprimiert die ausgewählte PDF-Datei und fragt anschließend nach einem Speicherort für das Ergebnis.",
     pyatspi.ROLE_PUSH_BUTTON),
    ("Text für das Wasserzeichen",
     "Geben Sie den Text ein, der diagonal auf jede Seite der PDF-Datei eingefügt werden soll, zum Beispiel "
     "'Entwurf'.", pyatspi.ROLE_TEXT),
    ("Wasserzeichen einfügen und Ergebnis speichern",
     "Fügt den eingegebenen Text als Wasserzeichen auf allen Seiten ein und fragt anschließend nach einem "
     "Speicherort.", pyatspi.ROLE_PUSH_BUTTON),
    ("Erste zu verwendende Seitenzahl",
     "Legt fest, mit welcher Zahl die Nummerierung auf der ersten Seite beginnt.", pyatspi.ROLE_SPIN_BUTTON),
    ("Position der Seitenzahl auswählen",
     "Wählen Sie, an welcher Stelle am unteren Rand der Seite die Seitenzahl eingefügt werden soll.", None),
    ("Seitenzahlen einfügen und Ergebnis speichern",
     "Fügt fortlaufende Seitenzahlen auf allen Seiten ein und fragt anschließend nach einem Speicherort.",
     pyatspi.ROLE_PUSH_BUTTON),
    # Black-border tab.
    ("Schwarze Rahmen prüfen",
     "Prüft die ausgewählte PDF-Datei auf schwarze Scanrahmen und zeigt das Ergebnis in einem Meldungsfenster an.",
     pyatspi.ROLE_PUSH_BUTTON),
    ("Schwarze Rahmen entfernen und speichern",
     "Entfernt die schwarzen Rahmen von allen betroffenen Seiten und speichert die bereinigte PDF-Datei unter einem "
     "neuen Namen.", pyatspi.ROLE_PUSH_BUTTON),
    # Form tab.
    ("Formular", "Sagt, wie viele Felder das Formular hat.", pyatspi.ROLE_TEXT),
    ("Formular abschließen",
     "Übernimmt die ausgefüllten Felder fest in die Seiten. Danach lässt sich das Formular nicht mehr ändern, "
     "etwa für Formulare, die unveränderlich verschickt werden müssen.", pyatspi.ROLE_CHECK_BOX),
    ("Formular speichern",
     "Prüft die eingegebenen Werte, nennt leere Pflichtfelder und fragt nach einem Speicherort für das "
     "ausgefüllte Formular.", pyatspi.ROLE_PUSH_BUTTON),
    # Sign tab.
    ("Datum einfügen aktivieren",
     "Wenn aktiviert, wird das unten eingetragene Datum auf den Zielseiten eingefügt.", pyatspi.ROLE_CHECK_BOX),
    ("Datumstext für die Unterschrift",
     "Enthält vorausgefüllt das heutige Datum. Der Text kann frei geändert werden, zum Beispiel auf ein anderes "
     "Datumsformat.", pyatspi.ROLE_TEXT),
    ("Art der Unterschrift auswählen",
     "Wählen Sie, ob keine Unterschrift, eine Bilddatei mit einer eingescannten Unterschrift oder ein getippter "
     "Name in Schreibschrift-Optik verwendet werden soll.", None),
    ("Pfad der ausgewählten Unterschrift-Bilddatei",
     "Zeigt den Pfad der ausgewählten Unterschrift-Bilddatei an.", pyatspi.ROLE_TEXT),
    ("Unterschrift-Bilddatei auswählen",
     "Öffnet einen Dialog, um eine Bilddatei mit einer Unterschrift auszuwählen (PNG, JPG).",
     pyatspi.ROLE_PUSH_BUTTON),
    ("Name für die Schreibschrift-Unterschrift",
     "Geben Sie den Namen ein, der in Schreibschrift-Optik als Unterschrift eingefügt werden soll.",
     pyatspi.ROLE_TEXT),
    ("Zielseiten für Datum und Unterschrift auswählen",
     "Wählen Sie, ob Datum und Unterschrift auf allen Seiten oder nur auf bestimmten Seiten eingefügt werden "
     "sollen.", None),
    ("Seitenzahlen für Datum und Unterschrift",
     "Geben Sie die Seitenzahlen ein, auf denen Datum und Unterschrift eingefügt werden sollen. Mehrere Zahlen "
     "durch Komma trennen, Bereiche mit Bindestrich angeben, zum Beispiel 1,3,5-8. Wird nur verwendet, wenn oben "
     "'Auf einer bestimmten Seite/Seiten' ausgewählt ist.", pyatspi.ROLE_TEXT),
    ("Position von Datum und Unterschrift auswählen",
     "Wählen Sie, an welcher Stelle am unteren Rand der Seite Datum und Unterschrift eingefügt werden sollen.",
     None),
    ("Datum und Unterschrift einfügen und Ergebnis speichern",
     "Fügt Datum und/oder Unterschrift gemäß den obigen Einstellungen ein und fragt anschließend nach einem "
     "Speicherort für das Ergebnis.", pyatspi.ROLE_PUSH_BUTTON),
]

# Fields that a visible label names: (field, label).
LABELLED = [
    ("Liste der PDF-Dateien in Reihenfolge", "Liste der PDF-Dateien in Reihenfolge:"),
    ("Zu entfernende Seitenzahlen", "Zu entfernende Seitenzahlen:"),
    ("Erste Seite des zu extrahierenden Bereichs", "Erste Seite:"),
    ("Letzte Seite des zu extrahierenden Bereichs", "Letzte Seite:"),
    ("Drehwinkel im Uhrzeigersinn auswählen", "Drehwinkel im Uhrzeigersinn:"),
    ("Neues Passwort für die PDF-Datei", "Neues Passwort:"),
    ("Aktuelles Passwort der PDF-Datei", "Aktuelles Passwort:"),
    ("Neuer Titel der PDF-Datei", "Titel:"),
    ("Neuer Autor der PDF-Datei", "Autor:"),
    ("Bildformat für den Export auswählen", "Bildformat:"),
    ("Liste der Bilddateien in Reihenfolge", "Liste der Bilddateien in Reihenfolge:"),
    ("Komprimierungsstufe auswählen", "Komprimierungsstufe:"),
    ("Text für das Wasserzeichen", "Wasserzeichen-Text:"),
    ("Erste zu verwendende Seitenzahl", "Erste Seitenzahl:"),
    ("Position der Seitenzahl auswählen", "Position auf der Seite:"),
    ("Datumstext für die Unterschrift", "Datumstext:"),
    ("Name für die Schreibschrift-Unterschrift", "Name für Schreibschrift-Unterschrift:"),
    ("Seitenzahlen für Datum und Unterschrift", "Seitenzahlen (z. B. 1 oder 1,3 oder die letzte Seite):"),
    ("Position von Datum und Unterschrift auswählen", "Position auf der Seite:"),
]

# The tabs of the tool table after the merge tab, as the program's own table names them.
TOOL_TABS = subprocess.run([os.environ["FEROLIN_TOOL_TABS"]], capture_output=True, text=True,
                           check=True).stdout.splitlines()[1:]


def tab_index(tabs, name):
    """The position of the tab called `name`: tests find tabs by name, so a new tool moves none."""
    for index in range(tabs.childCount):
        if tabs.getChildAtIndex(index).name == name:
            return index
    raise LookupError("no tab named %r" % name)


class FerolinAccessibilityTest(unittest.TestCase):
    def setUp(self):
        self.process, self.app = atspi_tree.start([FEROLIN], "ferolin")

    def tearDown(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def test_names_and_descriptions_reach_atspi(self):
        for name, description, role in EXPECTED:
            with self.subTest(name=name):
                node = atspi_tree.find(self.app, name, role)
                self.assertIsNotNone(node, "no accessible named %r" % name)
                self.assertEqual(node.description, description)

    def test_page_tabs_are_named(self):
        tabs = [n.name for n in atspi_tree.walk(self.app) if n.getRole() == pyatspi.ROLE_PAGE_TAB]
        self.assertEqual(tabs, ["PDF zusammenfügen"] + TOOL_TABS)

    def test_every_tool_tab_has_a_described_source_box(self):
        nodes = list(atspi_tree.walk(self.app))
        fields = [n for n in nodes if n.name == "Pfad der ausgewählten PDF-Datei" and n.getRole() == pyatspi.ROLE_TEXT]
        buttons = [n for n in nodes if n.name == "PDF-Quelldatei auswählen" and n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
        self.assertEqual(len(fields), len(TOOL_TABS))
        self.assertEqual(len(buttons), len(TOOL_TABS))
        for field in fields:
            self.assertEqual(field.description, "Zeigt den vollständigen Pfad der aktuell ausgewählten PDF-Datei an.")
            self.assertEqual(field.queryText().getText(0, -1), "Keine Datei ausgewählt")
            # Orca reads up to the end of the attribute run: it must hold every letter.
            self.assertEqual(list(field.queryText().getAttributeRun(0, True)[1:]), [0, 22])
        for button in buttons:
            self.assertEqual(button.description, "Öffnet einen Dialog, um die PDF-Datei auszuwählen, auf die "
                                                 "dieses Werkzeug angewendet wird.")

    def test_fields_are_labelled_by_their_labels(self):
        for field_name, label in LABELLED:
            with self.subTest(field=field_name):
                field = atspi_tree.find(self.app, field_name)
                labels = [r.getTarget(i).name for r in field.getRelationSet()
                          if r.getRelationType() == pyatspi.RELATION_LABELLED_BY for i in range(r.getNTargets())]
                self.assertIn(label, labels)

    def test_every_status_text_is_announced_as_a_new_notification(self):
        remove = atspi_tree.find(self.app, "Ausgewählte Datei aus Liste entfernen", pyatspi.ROLE_PUSH_BUTTON)
        clear = atspi_tree.find(self.app, "Gesamte Liste leeren", pyatspi.ROLE_PUSH_BUTTON)

        def three_statuses():
            atspi_tree.click(remove)
            atspi_tree.click(clear)
            atspi_tree.click(clear)

        events = atspi_tree.collect_events(
            ["object:state-changed:showing"],
            lambda e: e.detail1 == 1 and e.source.getRole() == pyatspi.ROLE_NOTIFICATION,
            three_statuses, 3)
        self.assertEqual([e.source.name for e in events],
                         ["Bitte zuerst eine Datei in der Liste markieren.", "Liste geleert.", "Liste geleert."])

    def test_status_bar_can_be_read_again(self):
        bar = next(n for n in atspi_tree.walk(self.app) if n.getRole() == pyatspi.ROLE_STATUS_BAR)
        self.assertEqual(bar.name, "Bereit.")
        atspi_tree.click(atspi_tree.find(self.app, "Gesamte Liste leeren", pyatspi.ROLE_PUSH_BUTTON))
        self.assertTrue(atspi_tree.wait_until(lambda: bar.name == "Liste geleert."), bar.name)

    def test_groups_and_fields_are_named_by_their_own_labels(self):
        # wx joins each label to the window created after it; only the labels we joined remain.
        for name in ["Datum", "Unterschrift", "Zielseite und Position", "Pfad der ausgewählten Unterschrift-Bilddatei",
                     "Pfad der ausgewählten PDF-Datei", "Datum und Unterschrift einfügen und Ergebnis speichern"]:
            with self.subTest(control=name):
                node = atspi_tree.find(self.app, name)
                labels = [r.getTarget(i).name for r in node.getRelationSet()
                          if r.getRelationType() == pyatspi.RELATION_LABELLED_BY for i in range(r.getNTargets())]
                self.assertEqual(labels, [])

    def test_every_tab_is_drawn_with_no_control_too_small_or_overlapping(self):
        # Also at a large font (the ctest entry layout_large_font): every control whole, none over
        # another, and each, once it has the focus, inside the window.
        frame = atspi_tree.find(self.app, "Ferolin Hauptfenster", pyatspi.ROLE_FRAME)
        tabs = atspi_tree.find(self.app, "Hauptbereich mit Werkzeug-Reitern", pyatspi.ROLE_PAGE_TAB_LIST)
        atspi_tree.point_into(frame)
        for index in range(tabs.childCount):
            tabs.querySelection().selectChild(index)
            page = tabs.getChildAtIndex(index)
            atspi_tree.wait_until(lambda: page.getState().contains(pyatspi.STATE_SELECTED))
            self.assertEqual(atspi_tree.layout_faults(page), [], "on %s" % page.name)
            self.assertEqual(atspi_tree.out_of_sight(frame, page), [], "on %s" % page.name)

    def test_fields_take_the_focus_unselected_and_the_first_key_replaces_the_value(self):
        # A selection made as the focus arrives makes Orca say the value without the field's name.
        frame = atspi_tree.find(self.app, "Ferolin Hauptfenster", pyatspi.ROLE_FRAME)
        tabs = atspi_tree.find(self.app, "Hauptbereich mit Werkzeug-Reitern", pyatspi.ROLE_PAGE_TAB_LIST)
        atspi_tree.point_into(frame)
        cases = [("Seitenzahlen einfügen", "Erste zu verwendende Seitenzahl", "7"),
                 ("Extrahieren", "Letzte Seite des zu extrahierenden Bereichs", "1"),
                 ("Signieren", "Datumstext für die Unterschrift", "3")]
        for tab, name, key in cases:
            with self.subTest(field=name):
                tabs.querySelection().selectChild(tab_index(tabs, tab))
                field = atspi_tree.find(tabs.getChildAtIndex(tab_index(tabs, tab)), name)
                field.queryComponent().grabFocus()
                self.assertTrue(atspi_tree.wait_until(lambda: field.getState().contains(pyatspi.STATE_FOCUSED)))
                self.assertEqual(field.queryText().getNSelections(), 0, "selected as the focus arrived")
                atspi_tree.press_key(key)
                self.assertTrue(atspi_tree.wait_until(lambda: field.queryText().getText(0, -1) == key),
                                "the value is %r" % field.queryText().getText(0, -1))

    def focused(self):
        return next((n for n in atspi_tree.walk(self.app) if n.getState().contains(pyatspi.STATE_FOCUSED)), None)

    def alert(self):
        return next((n for n in atspi_tree.walk(self.app) if n.getRole() == pyatspi.ROLE_ALERT), None)

    def test_alt_letters_reach_the_page_before_tabs_and_menu(self):
        frame = atspi_tree.find(self.app, "Ferolin Hauptfenster", pyatspi.ROLE_FRAME)
        tabs = atspi_tree.find(self.app, "Hauptbereich mit Werkzeug-Reitern", pyatspi.ROLE_PAGE_TAB_LIST)
        BOX = "Hinweis"  # a pressed tool button asks for the source file first
        # (tab, letters pressed one after the other, what has the focus afterwards or the box shown)
        # (tab, letters pressed one after the other, what has the focus afterwards or the box
        # shown, and optionally the control that has the focus before)
        cases = [
            ("PDF zusammenfügen", "l", "Liste der PDF-Dateien in Reihenfolge"),
            ("PDF zusammenfügen", "r", "Gesamte Liste leeren"),
            ("PDF Trennen", "z", BOX),
            ("PDF Trennen", "t", "Jede Seite einzeln"),
            ("Seiten anordnen", "r", "Neue Reihenfolge"),
            ("Seiten anordnen", "m", BOX),
            ("Seiten entfernen", "s", "Zu entfernende Seitenzahlen"),
            ("Seiten entfernen", "e", BOX),
            ("Extrahieren", "l", "Letzte Seite des zu extrahierenden Bereichs"),
            ("Extrahieren", "e", "Erste Seite des zu extrahierenden Bereichs"),
            ("Extrahieren", "ee", "Erste Seite des zu extrahierenden Bereichs"),
            ("Extrahieren", "x", BOX),
            ("PDF Drehen", "d", "90 Grad"),  # the chosen item of the group takes the focus
            ("PDF Drehen", "r", BOX),
            ("Passwort hinzufügen", "n", "Neues Passwort für die PDF-Datei"),
            ("Passwort hinzufügen", "nn", "Neues Passwort für die PDF-Datei", "Neues Passwort für die PDF-Datei"),
            ("Passwort hinzufügen", "t", "Aktuelles Passwort der PDF-Datei"),
            ("Passwort hinzufügen", "v", BOX),
            ("Passwort hinzufügen", "e", BOX),
            ("Informationen anzeigen", "t", "Neuer Titel der PDF-Datei"),
            ("Informationen anzeigen", "u", "Neuer Autor der PDF-Datei"),
            ("Informationen anzeigen", "i", BOX),
            ("PDF zu Bild", "x", BOX),
            ("Bild zu PDF", "l", "Liste der Bilddateien in Reihenfolge"),
            ("PDF Komprimieren", "s", "Mittel (ausgewogen)"),
            ("Wasserzeichen hinzufügen", "t", "Text für das Wasserzeichen"),
            ("Wasserzeichen hinzufügen", "t", "Text für das Wasserzeichen", "Text für das Wasserzeichen"),
            ("Seitenzahlen einfügen", "e", "Erste zu verwendende Seitenzahl"),
            ("Seitenzahlen einfügen", "z", BOX),
            ("Text exportieren", "t", BOX),
            ("Text erkennen", "s", "Deutsch"),
            ("Text erkennen", "c", BOX),
            ("Schwarze Rahmen entfernen", "p", BOX),
            ("Signieren", "t", "Datumstext für die Unterschrift"),
            ("Signieren", "z", "Seitenzahlen für Datum und Unterschrift"),
            ("Signieren", "s", BOX),
        ]
        atspi_tree.point_into(frame)
        for tab, letters, expected, *before in cases:
            with self.subTest(tab=tab, letters=letters, before=before):
                tabs.querySelection().selectChild(tab_index(tabs, tab))
                page = tabs.getChildAtIndex(tab_index(tabs, tab))
                start = (atspi_tree.find(page, before[0]) if before else
                         next(n for n in atspi_tree.walk(page) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON))
                start.queryComponent().grabFocus()
                atspi_tree.wait_until(lambda: start.getState().contains(pyatspi.STATE_FOCUSED))
                for letter in letters:
                    atspi_tree.press_key(letter, alt=True)
                if expected == BOX:
                    box = atspi_tree.wait_until(self.alert)
                    self.assertIsNotNone(box, "the tool button was not pressed")
                    self.assertEqual(box.name, BOX)
                    atspi_tree.point_into(box)
                    atspi_tree.press_key("Return")
                    self.assertTrue(atspi_tree.wait_until(lambda: self.alert() is None))
                    atspi_tree.point_into(frame)
                else:
                    found = atspi_tree.wait_until(lambda: (self.focused() or start).name == expected)
                    self.assertTrue(found, "focus on %r" % (self.focused() or start).name)
                self.assertEqual(tabs.querySelection().getSelectedChild(0).name, page.name, "the tab stayed")

    def test_a_letter_has_one_place_wherever_the_focus_is(self):
        frame = atspi_tree.find(self.app, "Ferolin Hauptfenster", pyatspi.ROLE_FRAME)
        tabs = atspi_tree.find(self.app, "Hauptbereich mit Werkzeug-Reitern", pyatspi.ROLE_PAGE_TAB_LIST)
        atspi_tree.point_into(frame)
        # On the tab strip as on the page, E on "Extrahieren" is its first page, not the tab
        # "Seiten entfernen".
        tabs.querySelection().selectChild(tab_index(tabs, "Extrahieren"))
        tabs.queryComponent().grabFocus()
        atspi_tree.wait_until(lambda: tabs.getState().contains(pyatspi.STATE_FOCUSED))
        atspi_tree.press_key("e", alt=True)
        self.assertTrue(atspi_tree.wait_until(
            lambda: (self.focused() or tabs).name == "Erste Seite des zu extrahierenden Bereichs"))
        self.assertEqual(tabs.querySelection().getSelectedChild(0).name, "Extrahieren")
        # B of "Bilddatei auswählen" while it is disabled does nothing, rather than open "PDF zu Bild".
        tabs.querySelection().selectChild(tab_index(tabs, "Signieren"))
        page = tabs.getChildAtIndex(tab_index(tabs, "Signieren"))
        start = atspi_tree.find(page, "Datumstext für die Unterschrift")
        start.queryComponent().grabFocus()
        atspi_tree.wait_until(lambda: start.getState().contains(pyatspi.STATE_FOCUSED))
        atspi_tree.press_key("b", alt=True)
        time.sleep(0.5)
        self.assertEqual(tabs.querySelection().getSelectedChild(0).name, "Signieren")

    def test_no_alt_letter_is_shared_within_a_page(self):
        tabs = atspi_tree.find(self.app, "Hauptbereich mit Werkzeug-Reitern", pyatspi.ROLE_PAGE_TAB_LIST)
        for index in range(tabs.childCount):
            page = tabs.getChildAtIndex(index)
            letters = {}
            for node in atspi_tree.walk(page):
                try:
                    action = node.queryAction()
                except NotImplementedError:
                    continue
                for i in range(action.nActions):
                    binding = action.getKeyBinding(i).split(";")[0]
                    if binding.startswith("<Alt>"):
                        letters.setdefault(binding, []).append(node.name)
            shared = {key: names for key, names in letters.items() if len(names) > 1}
            self.assertEqual(shared, {}, "on %s" % page.name)

    def test_ctrl_tab_switches_tabs_from_inside_a_page(self):
        frame = atspi_tree.find(self.app, "Ferolin Hauptfenster", pyatspi.ROLE_FRAME)
        tabs = atspi_tree.find(self.app, "Hauptbereich mit Werkzeug-Reitern", pyatspi.ROLE_PAGE_TAB_LIST)
        atspi_tree.point_into(frame)
        removing = tab_index(tabs, "Seiten entfernen")
        tabs.querySelection().selectChild(removing)
        field = atspi_tree.find(tabs.getChildAtIndex(removing), "Zu entfernende Seitenzahlen", pyatspi.ROLE_TEXT)
        field.queryComponent().grabFocus()
        atspi_tree.wait_until(lambda: field.getState().contains(pyatspi.STATE_FOCUSED))
        atspi_tree.press_key("Tab", control=True)
        self.assertTrue(atspi_tree.wait_until(lambda: tabs.querySelection().getSelectedChild(0).name == "Extrahieren"))
        atspi_tree.press_key("Tab", control=True, shift=True)
        atspi_tree.press_key("Tab", control=True, shift=True)
        self.assertTrue(atspi_tree.wait_until(lambda: tabs.querySelection().getSelectedChild(0).name == "PDF Trennen"))

    def test_arrow_keys_choose_in_radio_groups(self):
        frame = atspi_tree.find(self.app, "Ferolin Hauptfenster", pyatspi.ROLE_FRAME)
        tabs = atspi_tree.find(self.app, "Hauptbereich mit Werkzeug-Reitern", pyatspi.ROLE_PAGE_TAB_LIST)
        # (tab, the group's accessible name, item focused, key, item then chosen)
        cases = [
            ("PDF Drehen", "Drehwinkel im Uhrzeigersinn auswählen", "90 Grad", "Down", "180 Grad"),
            ("PDF Drehen", "Drehwinkel im Uhrzeigersinn auswählen", "180 Grad", "Down", "270 Grad"),
            ("Signieren", "Art der Unterschrift auswählen", "Keine Unterschrift (nur Datum)", "Right", "Bilddatei verwenden"),
            ("Signieren", "Position von Datum und Unterschrift auswählen", "Unten Rechts", "Down", "Unten Mitte"),
        ]
        atspi_tree.point_into(frame)
        for tab, group_name, focused, key, chosen in cases:
            with self.subTest(group=group_name, key=key):
                tabs.querySelection().selectChild(tab_index(tabs, tab))
                group = atspi_tree.find(self.app, group_name)
                start = atspi_tree.find(group, focused, pyatspi.ROLE_RADIO_BUTTON)
                start.queryComponent().grabFocus()
                atspi_tree.wait_until(lambda: start.getState().contains(pyatspi.STATE_FOCUSED))
                atspi_tree.press_key(key)
                target = atspi_tree.find(group, chosen, pyatspi.ROLE_RADIO_BUTTON)
                self.assertTrue(atspi_tree.wait_until(lambda: target.getState().contains(pyatspi.STATE_CHECKED)),
                                "%s is focused but not chosen" % chosen)
                self.assertFalse(start.getState().contains(pyatspi.STATE_CHECKED))

    def confirm_file_dialog(self, title):
        """The first Return may take the name field's completion: a dialog still open gets another."""
        def still_open():
            return any(n.name == title for n in atspi_tree.walk(self.app) if n.getRole() == pyatspi.ROLE_FILE_CHOOSER)

        if atspi_tree.wait_until(lambda: not still_open(), timeout=2) is None:
            atspi_tree.press_key("Return")

    def test_form_fields_are_named_in_reading_order_and_filled_by_keyboard(self):
        form = os.path.join(tempfile.mkdtemp(), "antrag.pdf")
        subprocess.run([MAKE_TEST_FORM, form], check=True)
        frame = atspi_tree.find(self.app, "Ferolin Hauptfenster", pyatspi.ROLE_FRAME)
        tabs = atspi_tree.find(self.app, "Hauptbereich mit Werkzeug-Reitern", pyatspi.ROLE_PAGE_TAB_LIST)
        atspi_tree.point_into(frame)
        tabs.querySelection().selectChild(tab_index(tabs, "Formular ausfüllen"))
        page = tabs.getChildAtIndex(tab_index(tabs, "Formular ausfüllen"))
        # By keyboard: a click through AT-SPI would wait for the dialog it opens to close.
        atspi_tree.press_key("a", alt=True)  # PDF auswählen
        atspi_tree.answer_file_dialog(self, self.app, "PDF-Datei auswählen", form)

        def fields():
            found = [n for n in atspi_tree.walk(page) if n.getRole() in FIELD_ROLES]
            # The source path, the summary and the closing check box are the tab's own.
            return [n for n in found if n.name not in ("Pfad der ausgewählten PDF-Datei", "Formular",
                                                       "Formular abschließen")]

        self.confirm_file_dialog("PDF-Datei auswählen")
        self.assertTrue(atspi_tree.wait_until(lambda: len(fields()) >= 12, timeout=15))
        summary = atspi_tree.find(page, "Formular", pyatspi.ROLE_TEXT)
        self.assertEqual(summary.queryText().getText(0, -1), "Formular mit 12 Feldern, davon 2 Pflichtfelder")
        named = []
        for node in fields():
            if node.getRole() == pyatspi.ROLE_RADIO_BUTTON:
                continue  # a radio group's buttons carry their choice, the group its name
            if not named or node.name != named[-1]:  # an editable combo box and its entry: one name
                named.append(node.name)
        self.assertEqual(named, ["Name laut Ausweis, Pflichtfeld", "Geburtsdatum, Pflichtfeld", "Postleitzahl",
                                 "bemerkung", "Aktenzeichen, nur lesbar", "Summe, nur lesbar", "Ich stimme zu",
                                 "Land", "Stadt", "PIN", "Ort"])
        name = atspi_tree.find(page, "Name laut Ausweis, Pflichtfeld", pyatspi.ROLE_TEXT)
        self.assertEqual(name.description, "Textfeld auf Seite 1.")
        self.assertEqual(atspi_tree.find(page, "Summe, nur lesbar").description,
                         "Textfeld auf Seite 1. Sein Wert wird vom Formular berechnet; Ferolin führt keine "
                         "Skripte aus.")

        # Three fields by keyboard: Tab walks from one to the next in reading order.
        name.queryComponent().grabFocus()
        self.assertTrue(atspi_tree.wait_until(lambda: name.getState().contains(pyatspi.STATE_FOCUSED)))
        for text in ("Erika", "01.02.1990", "10115"):
            for letter in text:
                atspi_tree.press_key({".": "period"}.get(letter, letter))
            atspi_tree.press_key("Tab")
        # Each value went into its own field: the keyboard walked them in reading order. The keys
        # reach the window after press_key returns; on a busy machine the last ones come later.
        expected = ["Erika", "01.02.1990", "10115"]
        values = lambda: [n.queryText().getText(0, -1) for n in fields()[:3]]
        atspi_tree.wait_until(lambda: values() == expected)
        self.assertEqual(values(), expected)

    def test_keyboard_opens_about_box_and_quits(self):
        atspi_tree.point_into(atspi_tree.find(self.app, "Ferolin Hauptfenster", pyatspi.ROLE_FRAME))

        def about_box():
            return next((w for w in atspi_tree.walk(self.app) if w.getRole() == pyatspi.ROLE_DIALOG), None)

        atspi_tree.press_key("F1")
        box = atspi_tree.wait_until(about_box)
        self.assertIsNotNone(box, "F1 opened no about box")
        self.assertTrue(atspi_tree.find(box, "1.4") or "Ferolin" in box.name)
        buttons = [n.name for n in atspi_tree.walk(box)
                   if n.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_RADIO_BUTTON)
                   and n.getState().contains(pyatspi.STATE_SHOWING)]
        self.assertEqual(len(buttons), 1, "only the close button, no credits: %r" % buttons)
        atspi_tree.point_into(box)
        atspi_tree.press_key("Escape")
        self.assertTrue(atspi_tree.wait_until(lambda: about_box() is None), "Escape did not close the about box")
        atspi_tree.point_into(atspi_tree.find(self.app, "Ferolin Hauptfenster", pyatspi.ROLE_FRAME))
        atspi_tree.press_key("q", control=True)
        self.assertEqual(self.process.wait(timeout=10), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
