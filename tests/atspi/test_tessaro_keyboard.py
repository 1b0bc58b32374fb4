"""Starts the real Tessaro and drives it from the keyboard, read back through AT-SPI."""

import os
import sys
import unittest

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_tree  # noqa: E402

TESSARO = os.environ.get("TESSARO_BINARY", "tessaro")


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
        field = next(n for n in atspi_tree.walk(self.app) if n.getRole() == pyatspi.ROLE_TEXT)
        return field.queryText().getText(0, -1)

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
