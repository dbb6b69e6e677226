#!/usr/bin/python3
"""Reads a running program's windows through AT-SPI, as a screen reader does.

    atspi_probe.py dump <program> <role>:<name>...
        Waits until the program's accessible tree holds every <role>:<name> given (a name ending
        in * stands for every name that begins so), then prints the tree, one object a line:
        depth, role, name (line breaks as \\n) and states, tab-separated.
    atspi_probe.py press <program> <name>
        Runs the "press" action of the first object so named, or "toggle" of a check box.
    atspi_probe.py type <program> <name> <text>
        Gives the keyboard focus to the first text box so named and types the text into it, key by
        key, as the keyboard would.
    atspi_probe.py cells <program> <name> <rows>
        Prints the first rows of the table so named, one cell a line: row, column, name and
        description, tab-separated.

Gives up after a generous deadline with exit status 1; the tree read last is printed anyway.
"""

import sys
import time

import pyatspi

DEADLINE = 180


def application(program):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == program:
            return app
    return None


def role_name(node):
    """The role as pyatspi's constant names it, "push button" for ROLE_PUSH_BUTTON: the same in every
    release, where AT-SPI's own role name of a push button became "button" in at-spi2-core 2.50
    (Debian 13)."""
    constant = str(pyatspi.Role(int(node.getRole())))
    if constant.startswith("ROLE_"):
        return constant[len("ROLE_"):].lower().replace("_", " ")
    return node.getRoleName()


def walk(node, depth=0):
    try:
        states = node.getState().getStates()
        yield depth, role_name(node), node.name or "", states
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is not None:
                yield from walk(child, depth + 1)
    except Exception:  # an object that went away while being read
        return


def state_names(states):
    return ",".join(sorted(pyatspi.stateToString(state) for state in states))


def dump(program, wanted):
    start = time.monotonic()
    lines = []
    while True:
        app = application(program)
        lines = []
        found = set()
        if app is not None:
            for depth, role, name, states in walk(app):
                flat = name.replace("\n", "\\n")
                lines.append(f"{depth}\t{role}\t{flat}\t{state_names(states)}")
                found.add(f"{role}:{name}")
        def present(item):
            if item.endswith("*"):
                return any(name.startswith(item[:-1]) for name in found)
            return item in found

        if all(present(item) for item in wanted):
            print("\n".join(lines))
            return 0
        if time.monotonic() - start > DEADLINE:
            print("\n".join(lines))
            return 1
        time.sleep(0.1)


def press(program, wanted):
    start = time.monotonic()
    while time.monotonic() - start <= DEADLINE:
        app = application(program)
        for node in ([] if app is None else pyatspi.findAllDescendants(app, lambda n: n.name == wanted)):
            action = node.queryAction()
            for index in range(action.nActions):
                if action.getName(index).lower() in ("press", "toggle"):
                    action.doAction(index)
                    return 0
        time.sleep(0.1)
    return 1


def first_named(program, wanted, role):
    """The first object of the program of that role so named, waited for; None after the deadline."""
    start = time.monotonic()
    while time.monotonic() - start <= DEADLINE:
        app = application(program)
        found = [] if app is None else pyatspi.findAllDescendants(
            app, lambda n: n.name == wanted and role_name(n) == role)
        for node in found:
            return node
        time.sleep(0.1)
    return None


def type_text(program, wanted, text):
    node = first_named(program, wanted, "text")
    if node is None:
        return 1
    node.queryComponent().grabFocus()
    start = time.monotonic()
    while not node.getState().contains(pyatspi.STATE_FOCUSED):
        if time.monotonic() - start > DEADLINE:
            return 1
        time.sleep(0.1)
    pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)
    return 0


def cells(program, wanted, rows):
    node = first_named(program, wanted, "table")
    if node is None:
        return 1
    table = node.queryTable()
    for row in range(min(rows, table.nRows)):
        for column in range(table.nColumns):
            cell = table.getAccessibleAt(row, column)
            name = (cell.name or "").replace("\n", "\\n")
            description = (cell.description or "").replace("\n", "\\n")
            print(f"{row}\t{column}\t{name}\t{description}")
    return 0


def main():
    verb, program = sys.argv[1], sys.argv[2]
    if verb == "dump":
        return dump(program, sys.argv[3:])
    if verb == "press":
        return press(program, sys.argv[3])
    if verb == "type":
        return type_text(program, sys.argv[3], sys.argv[4])
    if verb == "cells":
        return cells(program, sys.argv[3], int(sys.argv[4]))
    return 2


if __name__ == "__main__":
    sys.exit(main())
