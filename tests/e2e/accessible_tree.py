"""Prints, as JSON, what a screen reader sees of one application through AT-SPI.

    accessible_tree.py APPLICATION_NAME

Each object: role, name, description, states, extents on the screen [x, y, width, height]
and children; a text field also gives its text, a table its row count, column headers and row
descriptions. Run as
a process of its own: the AT-SPI library keeps its first bus for the life of a process.
"""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

MAX_DEPTH = 12


def extents(node):
    try:
        box = node.get_extents(Atspi.CoordType.SCREEN)
        return [box.x, box.y, box.width, box.height]
    except Exception:  # no component interface
        return None


def describe(node, depth=0):
    item = {
        "role": node.get_role_name(),
        "name": node.get_name(),
        "description": node.get_description(),
        "states": sorted(Atspi.StateType(s).value_nick
                         for s in node.get_state_set().get_states()),
        "extents": extents(node),
        "children": [],
    }
    if node.get_role() == Atspi.Role.TEXT:
        text = node.get_text_iface()
        if text is not None:
            item["text"] = Atspi.Text.get_text(text, 0, Atspi.Text.get_character_count(text))
    if node.get_role() == Atspi.Role.TABLE:
        table = node
        rows, columns = Atspi.Table.get_n_rows(table), Atspi.Table.get_n_columns(table)
        item["rows"] = rows
        headers = [Atspi.Table.get_column_header(table, c) for c in range(columns)]
        item["column_headers"] = [{"name": h.get_name() if h else None,
                                   "role": h.get_role_name() if h else None,
                                   "extents": extents(h) if h else None} for h in headers]
        item["row_descriptions"] = [Atspi.Table.get_row_description(table, r)
                                    for r in range(rows)]
        item["cells"] = [[Atspi.Table.get_accessible_at(table, r, c).get_name()
                          for c in range(columns)] for r in range(rows)]
        return item  # the cells are above; the table's own children are those cells again
    if depth < MAX_DEPTH:
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                item["children"].append(describe(child, depth + 1))
    return item


def main():
    Atspi.init()
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == sys.argv[1]:
            json.dump(describe(app), sys.stdout)
            return 0
    json.dump(None, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
