#!/usr/bin/python3
"""Times a screen reader's read of the details window through AT-SPI, from outside the program.

    atspi_read.py <program> <window title> [runs]

The program runs with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on a desktop with an accessibility bus
(at-spi-bus-launcher) and shows the details of a code, whose code is the window's title. Each run
reads the details view's text (its name and description), then the name of every link, then every
link's name, description, role, states and actions, and prints the time each took. For the window
over a rubric file no screen can hold, build bench/crowded.gdb with bench_notes crowded and show
A00.0 from it.
"""

import sys
import time

import pyatspi


def window(program, title):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == program:
            for child in range(app.childCount):
                found = app.getChildAtIndex(child)
                if found is not None and found.name == title:
                    return found
    return None


def details_view(node):
    """The descendant whose children are links: the details view."""
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is None:
            continue
        first = child.getChildAtIndex(0) if child.childCount > 0 else None
        if first is not None and first.getRoleName() == "link":
            return child
        found = details_view(child)
        if found is not None:
            return found
    return None


def main():
    program, title = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    deadline = time.monotonic() + 60
    found = window(program, title)
    while found is None and time.monotonic() < deadline:
        time.sleep(0.2)
        found = window(program, title)
    view = details_view(found) if found is not None else None
    if view is None:
        print(f"no details window {title} of {program}")
        return 1
    for run in range(runs):
        start = time.monotonic()
        text = view.name + view.description
        read_text = time.monotonic()
        names = [view.getChildAtIndex(index).name for index in range(view.childCount)]
        read_names = time.monotonic()
        for index in range(view.childCount):
            link = view.getChildAtIndex(index)
            link.name, link.description, link.getRoleName(), link.getState().getStates()
            link.queryAction().nActions
        read_all = time.monotonic()
        print(f"run {run}: text ({len(text)} characters) {1000 * (read_text - start):.1f} ms; "
              f"with the {len(names)} links' names {1000 * (read_names - start):.1f} ms; "
              f"every link's name, description, role, states and actions "
              f"{1000 * (read_all - read_names):.1f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
