"""Album ▸ Add Music… from the keyboard alone: Ctrl+Shift+O opens a panel in the music folder
(the home folder without one), names typed into it and Enter append those files and folders as
a drop of them would; the panel's list opens folders and goes back up by keys, and says when a
typed name is not there."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]
DRAG_SOURCE = os.environ["PLATTERLY_DRAG_SOURCE"]


class AddMusic(unittest.TestCase):
    def test_typed_files_and_folders_join_the_album_as_a_drop_would(self):
        """Drives: an XDND drop of one track, then Ctrl+Shift+O, two names typed into the
        panel's name field (a folder and a file of the music folder) and Enter, all through
        XTest; then Ctrl+S into a document, which it reads back."""
        with tempfile.TemporaryDirectory() as home, desktop.Display() as display:
            music = os.path.join(home, "Music")
            os.makedirs(os.path.join(music, "Album B"))
            first = os.path.join(home, "first.wav")
            desktop.tone(first, 1, tags={"title": "First"})
            # Written out of path order: the album takes them in path order.
            desktop.tone(os.path.join(music, "z.wav"), 1, tags={"title": "Zed"})
            desktop.tone(os.path.join(music, "Album B", "02.wav"), 1, tags={"title": "B2"})
            desktop.tone(os.path.join(music, "Album B", "01.wav"), 1, tags={"title": "B1"})
            with open(os.path.join(music, "Album B", "notes.txt"), "w") as f:
                f.write("not audio")
            document = os.path.join(home, "Built.album")

            with desktop.Player(display, PLAYER, env={"HOME": home}) as player:
                window = desktop.drop(display, player, [first], r"^First\*$")

                display.key(window, "ctrl+shift+o")
                panel = display.wait_window("^Add Music$")
                display.focus(panel)  # a slow start maps the panel before it takes the keys
                display.xdotool("type", "--delay", 20, '"Album B" "z.wav"')
                display.key(panel, "Return")
                display.wait_gone(panel)

                desktop.save_as(display, window, document)
            self.assertEqual(desktop.document_titles(document), ["First", "B1", "B2", "Zed"])

    def test_keys_open_folders_go_up_and_take_a_folders_files(self):
        """Drives, through XTest, with the list read through AT-SPI: a typed name that is not
        there (the panel says so and stays), "Album B/" and Enter (opens it), Down, Ctrl+A and
        Enter (its two tracks, not its text file); the panel again: Down and Enter open the
        folder, Backspace comes back, Alt+Up goes to the home folder, Esc cancels."""
        with tempfile.TemporaryDirectory() as home, desktop.AccessibilityBus(), \
                desktop.Display() as display:
            music = os.path.join(home, "Music")
            os.makedirs(os.path.join(music, "Album B"))
            desktop.tone(os.path.join(music, "z.wav"), 1, tags={"title": "Zed"})
            desktop.tone(os.path.join(music, "Album B", "02.wav"), 1, tags={"title": "B2"})
            desktop.tone(os.path.join(music, "Album B", "01.wav"), 1, tags={"title": "B1"})
            with open(os.path.join(music, "Album B", "notes.txt"), "w") as f:
                f.write("not audio")
            document = os.path.join(home, "Built.album")

            with desktop.Player(display, PLAYER, env={"HOME": home}) as player:
                window = player.window()
                panel = self.add_panel(display, window)
                desktop.wait_accessible("list item", "^Album B$")
                display.xdotool("type", "--delay", 20, "nothing/")
                display.key(panel, "Return")
                desktop.wait_accessible("label", "^There is no file or folder named “nothing/”")
                display.key(panel, "ctrl+a")
                display.xdotool("type", "--delay", 20, "Album B/")
                display.key(panel, "Return")
                desktop.wait_accessible("list item", r"^01\.wav$")
                self.assertEqual(
                    [item["name"] for item in desktop.accessibles(
                        desktop.accessible_tree(), "list item")], ["01.wav", "02.wav"],
                    "the folder's tracks and not its text file")
                display.key(panel, "Down", "ctrl+a", "Return")
                display.wait_gone(panel)
                display.wait_title(window, r"^B1\*$")

                panel = self.add_panel(display, window)
                desktop.wait_accessible("list item", "^Album B$")
                display.key(panel, "Down", "Return")
                desktop.wait_accessible("list item", r"^01\.wav$")
                display.key(panel, "BackSpace")
                desktop.wait_accessible("list item", r"^z\.wav$")
                display.key(panel, "alt+Up")
                desktop.wait_accessible("list item", "^Music$")
                display.key(panel, "Escape")
                display.wait_gone(panel)

                desktop.save_as(display, window, document)
            self.assertEqual(desktop.document_titles(document), ["B1", "B2"])

    def test_without_a_music_folder_the_panel_opens_home(self):
        """Ctrl+Shift+O in a home that has no Music folder: a screen reader reads the home
        folder in the panel's Folder field and its folder in the list, and no error; Enter on
        the list's first row opens that folder."""
        with tempfile.TemporaryDirectory() as home, desktop.AccessibilityBus(), \
                desktop.Display() as display:
            os.makedirs(os.path.join(home, "Rips"))
            desktop.tone(os.path.join(home, "Rips", "01.wav"), 1, tags={"title": "One"})
            with desktop.Player(display, PLAYER, env={"HOME": home}) as player:
                window = player.window()
                panel = self.add_panel(display, window)
                desktop.wait_accessible("list item", "^Rips$")
                tree = desktop.accessible_tree()
                self.assertEqual([field.get("text") for field in desktop.accessibles(
                    tree, "text", "^Folder$")], [home])
                self.assertEqual(desktop.accessibles(tree, "label", "cannot be read"), [])
                display.key(panel, "Down", "Return")
                desktop.wait_accessible("list item", r"^01\.wav$")
                display.key(panel, "Escape")
                display.wait_gone(panel)

    def add_panel(self, display, window):
        display.key(window, "ctrl+shift+o")
        panel = display.wait_window("^Add Music$")
        display.focus(panel)  # a slow start maps the panel before it takes the keys
        return panel


if __name__ == "__main__":
    unittest.main()
