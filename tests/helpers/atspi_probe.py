#!/usr/bin/python3
"""Reads a running program's windows through AT-SPI, as a screen reader does.

    atspi_probe.py dump <program> <role>:<name>...
        Waits until the program's accessible tree holds every <role>:<name> given, then prints
        the tree, one object a line: depth, role, name (line breaks as \\n) and states,
        tab-separated.
    atspi_probe.py press <program> <name>
        Runs the "press" action of the first object so named.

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
        if all(item in found for item in wanted):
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
                if action.getName(index).lower() == "press":
                    action.doAction(index)
                    return 0
        time.sleep(0.1)
    return 1


def main():
    verb, program = sys.argv[1], sys.argv[2]
    if verb == "dump":
        return dump(program, sys.argv[3:])
    if verb == "press":
        return press(program, sys.argv[3])
    return 2


if __name__ == "__main__":
    sys.exit(main())
