"""Starts the real Tessaro and drives it from the keyboard, read back through AT-SPI."""

import os
import sys
import tempfile
import time
import unittest

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_tree  # noqa: E402
import gi  # noqa: E402

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

TESSARO = os.environ.get("TESSARO_BINARY", "tessaro")


def write_sheet(name, width, height, ink):
    """A white sheet of `width` x `height` with one dark box `ink` (x, y, w, h), saved as PNG."""
    path = os.path.join(tempfile.mkdtemp(), name)
    sheet = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, width, height)
    sheet.fill(0xffffffff)
    sheet.new_subpixbuf(*ink).fill(0x101010ff)
    sheet.savev(path, "png", [], [])
    return path


class TessaroKeyboardTest(unittest.TestCase):
    def setUp(self):
        self.process, self.app = atspi_tree.start([TESSARO], "tessaro")
        self.frame = atspi_tree.find(self.app, "Tessaro 1.4", pyatspi.ROLE_FRAME)
        atspi_tree.point_into(self.frame)

    def tearDown(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def dialogs(self):
        return [n for n in atspi_tree.walk(self.app)
                if n.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILE_CHOOSER)]

    def log_text(self):
        field = atspi_tree.find(self.app, "Protokoll", pyatspi.ROLE_TEXT)
        return field.queryText().getText(0, -1)

    def answer_file_dialog(self, title, path):
        atspi_tree.answer_file_dialog(self, self.app, title, path)

    def spoken_after(self, trigger, text, timeout=15.0):
        return atspi_tree.wait_for_events(
            ["object:state-changed:showing"],
            lambda e: e.detail1 == 1 and e.source.getRole() == pyatspi.ROLE_NOTIFICATION and e.source.name == text,
            trigger, timeout)

    def test_the_result_of_opening_is_spoken(self):
        scan = write_sheet("scan.png", 400, 300, (120, 130, 160, 40))

        def open_scan():
            atspi_tree.press_key("o", control=True)
            self.answer_file_dialog("Scan auswählen", scan)

        # Every log line is announced the same way; saving is covered by the window tests.
        self.assertIsNotNone(self.spoken_after(open_scan, "Signatur erkannt."), "the result was not spoken")

    def test_the_window_is_drawn_with_every_control_in_full(self):
        self.assertEqual(atspi_tree.layout_faults(self.frame), [])
        frame = self.frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        log = atspi_tree.find(self.app, "Protokoll", pyatspi.ROLE_TEXT).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.assertGreater(log.width, frame.width * 0.8, "the log takes the window's width")
        self.assertGreater(log.height, 100, "the log shows several lines")

    def test_the_rotation_question_is_named_by_its_own_title(self):
        scan = write_sheet("hoch.png", 400, 600, (180, 200, 40, 200))  # a crop taller than wide
        atspi_tree.press_key("o", control=True)
        self.answer_file_dialog("Scan auswählen", scan)

        def question():
            # Top-level windows only: the closing file dialog's inner objects may vanish meanwhile.
            try:
                return [w for w in (self.app.getChildAtIndex(i) for i in range(self.app.childCount))
                        if w is not None and w.getRole() == pyatspi.ROLE_DIALOG]
            except Exception:
                return None

        dialog = atspi_tree.wait_until(question, 15)
        self.assertTrue(dialog, "no rotation question")
        # Every choice shows whole, the last one too, at the user's font.
        self.assertEqual(atspi_tree.layout_faults(dialog[0]), [])
        choices = next(n for n in atspi_tree.walk(dialog[0])
                       if n.getRole() in (pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE))
        box = choices.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        items = [n for n in atspi_tree.walk(choices)
                 if n.getRole() in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL) and n.name]
        self.assertEqual(len(items), 4)
        for item in items:
            e = item.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            self.assertLessEqual(e.y + e.height, box.y + box.height, "%r is cut" % item.name)
        # A log line spoken just before must not become the dialog's label.
        self.assertEqual(dialog[0].name, "Ausschnitt drehen")
        labels = [r.getTarget(i).name for r in dialog[0].getRelationSet()
                  if r.getRelationType() == pyatspi.RELATION_LABELLED_BY for i in range(r.getNTargets())]
        self.assertEqual(labels, [])

    def test_start_state(self):
        save = atspi_tree.find(self.app, "PNG speichern... (Strg+S)", pyatspi.ROLE_PUSH_BUTTON)
        open_button = atspi_tree.find(self.app, "Bild öffnen... (Strg+O)", pyatspi.ROLE_PUSH_BUTTON)
        self.assertFalse(save.getState().contains(pyatspi.STATE_SENSITIVE))
        self.assertTrue(open_button.getState().contains(pyatspi.STATE_FOCUSED))
        self.assertEqual(self.log_text().strip(), "Bereit.")

    def test_ctrl_s_without_result_does_nothing_and_ctrl_o_opens_the_file_dialog(self):
        atspi_tree.press_key("s", control=True)
        self.assertIsNone(atspi_tree.wait_until(self.dialogs, timeout=1.5))
        atspi_tree.press_key("o", control=True)
        dialog = atspi_tree.wait_until(self.dialogs)
        self.assertTrue(dialog, "Ctrl+O opened no file dialog")
        atspi_tree.point_into(dialog[0])
        atspi_tree.press_key("Escape")
        self.assertTrue(atspi_tree.wait_until(lambda: not self.dialogs()), "Escape did not close the dialog")
        self.assertEqual(self.log_text().strip(), "Bereit.")


if __name__ == "__main__":
    unittest.main(verbosity=2)
