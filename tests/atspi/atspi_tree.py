"""Helpers for reading a running program through AT-SPI, the interface screen readers use."""

import os
import subprocess
import time

import pyatspi
import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib  # noqa: E402


def start(command, name, timeout=20.0):
    """Starts `command` and waits until its application `name` shows a frame on the bus."""
    process = subprocess.Popen(command, env=os.environ.copy())
    deadline = time.time() + timeout
    while time.time() < deadline:
        app = find_application(name)
        if app is not None and app.childCount > 0:
            return process, app
        if process.poll() is not None:
            raise RuntimeError("program ended early with code %s" % process.returncode)
        time.sleep(0.2)
    process.kill()
    raise RuntimeError("application %s did not appear on the accessibility bus" % name)


def find_application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def walk(node):
    """Every accessible below `node`, depth first."""
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find(root, name, role=None):
    for node in walk(root):
        if node.name == name and (role is None or node.getRole() == role):
            return node
    return None


def click(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("click", "press"):
            action.doAction(i)
            return
    raise RuntimeError("no click action on %s" % node.name)


def wait_for_events(event_types, predicate, trigger, timeout=5.0):
    """Runs `trigger`, then collects events until one satisfies `predicate`; returns it or None."""
    found = []
    loop = GLib.MainLoop()

    def listener(event):
        if not found and predicate(event):
            found.append(event)
            loop.quit()

    for event_type in event_types:
        pyatspi.Registry.registerEventListener(listener, event_type)
    failures = []

    def run_trigger():
        try:
            trigger()
        except Exception as error:  # reported after the loop, not swallowed by GLib
            failures.append(error)
            loop.quit()
        return False

    GLib.timeout_add(int(timeout * 1000), loop.quit)
    GLib.idle_add(run_trigger)
    loop.run()
    for event_type in event_types:
        pyatspi.Registry.deregisterEventListener(listener, event_type)
    if failures:
        raise failures[0]
    return found[0] if found else None


def collect_events(event_types, predicate, trigger, count, timeout=5.0):
    """Runs `trigger`, then collects the events that satisfy `predicate` until `count` arrived."""
    found = []
    loop = GLib.MainLoop()

    def listener(event):
        if predicate(event):
            found.append(event)
            if len(found) >= count:
                loop.quit()

    for event_type in event_types:
        pyatspi.Registry.registerEventListener(listener, event_type)
    GLib.timeout_add(int(timeout * 1000), loop.quit)
    GLib.idle_add(lambda: (trigger(), False)[1])
    loop.run()
    for event_type in event_types:
        pyatspi.Registry.deregisterEventListener(listener, event_type)
    return found


def wait_until(predicate, timeout=5.0):
    """Polls `predicate` until it returns something true; returns that or None."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        result = predicate()
        if result:
            return result
        time.sleep(0.1)
    return None


def point_into(window):
    """Moves the pointer into `window`: without a window manager, X gives it the keyboard then."""
    box = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 2, "abs")


SHIFT_MASK = 1 << 0
CONTROL_MASK = 1 << 2
ALT_MASK = 1 << 3


def press_key(symbol, control=False, shift=False, alt=False):
    """Presses and releases the key with X key symbol name `symbol`, as a user would."""
    keysym = Gdk.keyval_from_name(symbol)
    mask = (CONTROL_MASK if control else 0) | (SHIFT_MASK if shift else 0) | (ALT_MASK if alt else 0)
    if mask:
        pyatspi.Registry.generateKeyboardEvent(mask, None, pyatspi.KEY_LOCKMODIFIERS)
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    if mask:
        pyatspi.Registry.generateKeyboardEvent(mask, None, pyatspi.KEY_UNLOCKMODIFIERS)


CONTROL_ROLES = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_CHECK_BOX,
                 pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_LABEL, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE,
                 pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_LIST}


def layout_faults(root, smallest=12):
    """What a sighted helper would see wrong below `root`: a named control smaller than
    `smallest` pixels either way, or lying over another one."""
    boxes = []
    for node in walk(root):
        if node.getRole() in CONTROL_ROLES and node.getState().contains(pyatspi.STATE_SHOWING) and node.name != "":
            e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            boxes.append((node.name, e.x, e.y, e.x + e.width, e.y + e.height))
    faults = []
    for i, a in enumerate(boxes):
        if a[3] - a[1] < smallest or a[4] - a[2] < smallest:
            faults.append("%r is too small" % (a,))
        for b in boxes[i + 1:]:
            if a[1] < b[3] and b[1] < a[3] and a[2] < b[4] and b[2] < a[4]:
                faults.append("%r overlaps %r" % (a, b))
    return faults


def out_of_sight(frame, root):
    """The focusable controls below `root` that do not lie whole inside `frame` once they have the
    focus: cut by the window's edge, or left outside the view where the page scrolls."""
    edge = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    faults = []
    for node in walk(root):
        state = node.getState()
        if node.getRole() not in CONTROL_ROLES or not all(
                state.contains(s) for s in (pyatspi.STATE_FOCUSABLE, pyatspi.STATE_SENSITIVE, pyatspi.STATE_SHOWING)):
            continue
        node.queryComponent().grabFocus()
        wait_until(lambda: node.getState().contains(pyatspi.STATE_FOCUSED), 2.0)
        time.sleep(0.1)  # the page scrolls after the focus moved
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if e.x < edge.x or e.y < edge.y or e.x + e.width > edge.x + edge.width or e.y + e.height > edge.y + edge.height:
            faults.append("%r at %s lies outside the window at %s" % (
                node.name, (e.x, e.y, e.width, e.height), (edge.x, edge.y, edge.width, edge.height)))
    return faults


def answer_file_dialog(test, app, title, path):
    """Types `path` into the open file dialog `title` of `app` and confirms it, as a user would."""
    def dialogs():
        return [n for n in walk(app) if n.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILE_CHOOSER)]

    dialog = wait_until(lambda: [d for d in dialogs() if d.name == title])
    test.assertTrue(dialog, "no file dialog %s" % title)
    point_into(dialog[0])
    time.sleep(0.5)
    press_key("l", control=True)  # the location field takes a whole path

    def location_field():
        return next((n for n in walk(dialog[0]) if n.getRole() == pyatspi.ROLE_TEXT
                     and n.getState().contains(pyatspi.STATE_FOCUSED)), None)

    field = wait_until(location_field)
    test.assertIsNotNone(field, "no location field in %s" % title)
    field.queryEditableText().setTextContents(path)
    wait_until(lambda: field.queryText().getText(0, -1) == path)
    press_key("Return")
