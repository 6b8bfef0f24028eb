#!/usr/bin/python3
"""An assistive technology for the tests: drives the program as a screen reader
does, through AT-SPI, and prints what it then reads back.

    atspi_probe.py APP [STEP]

STEP is one of
    action ROLE KEY NAME   do the named action (Toggle, SetFocus, ...) of a node
    text ROLE KEY TEXT     set the text of an editable node
where KEY is the node's name or, for a box without one, its description.
Then every node of the application APP is printed, one a line:
    depth<TAB>role<TAB>name<TAB>states
with the states of interest among checked, showing, enabled, focused, active.
Exit 2: APP is not on the accessibility bus (yet); 3: no such node or action.
"""
import sys
import warnings

warnings.simplefilter("ignore")  # the action calls' names are deprecated, not gone

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

STATES = [
    ("checked", Atspi.StateType.CHECKED),
    ("showing", Atspi.StateType.SHOWING),
    ("enabled", Atspi.StateType.ENABLED),
    ("focused", Atspi.StateType.FOCUSED),
    ("active", Atspi.StateType.ACTIVE),
]


def walk(node, depth=0):
    yield depth, node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child, depth + 1)


def application(name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == name:
            return app
    return None


def find(app, role, key):
    for _, node in walk(app):
        if node.get_role_name() == role and key in (node.get_name(), node.get_description()):
            return node
    print(f"no {role} {key!r}", file=sys.stderr)
    sys.exit(3)


def do_action(node, name):
    names = [Atspi.Action.get_action_name(node, i) for i in range(Atspi.Action.get_n_actions(node))]
    if name not in names:
        print(f"no action {name!r} among {names}", file=sys.stderr)
        sys.exit(3)
    if not Atspi.Action.do_action(node, names.index(name)):
        print(f"action {name!r} refused", file=sys.stderr)
        sys.exit(3)


def main():
    app = application(sys.argv[1])
    if app is None:
        sys.exit(2)
    step = sys.argv[2:]
    if step:
        node = find(app, step[1], step[2])
        if step[0] == "action":
            do_action(node, step[3])
        elif step[0] == "text":
            if not Atspi.EditableText.set_text_contents(node, step[3]):
                print("text refused", file=sys.stderr)
                sys.exit(3)
        else:
            sys.exit(f"unknown step {step[0]!r}")
    # Read afresh: what the step changed is what is to be seen.
    app.clear_cache()
    for depth, node in walk(app):
        states = node.get_state_set()
        on = ",".join(word for word, state in STATES if states.contains(state))
        print(f"{depth}\t{node.get_role_name()}\t{node.get_name()}\t{on}")


main()
