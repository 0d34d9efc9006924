"""Reads one element's text from a program's page through the accessibility
tree, asking the page as little as a bare page would be asked.

It wakes only on the accessibility events that can tell of the element (the
web view taking in the page's tree, children added, text inserted, a load
complete), never on a timer, and looks up the one element by its id in one
call that the page answers itself (the Collection interface), instead of
walking the whole tree with a call per node as the end-to-end cases do.
"""

import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# What wakes the reader. The web view's accessible leaves its transient state
# when the page's tree is embedded in it; the page's tree sends the rest once
# it has been asked for.
EVENTS = ("object:children-changed", "object:state-changed:transient", "object:text-changed:insert",
          "document:load-complete")


class Timeout(Exception):
    pass


def _by_id(element_id):
    return Atspi.MatchRule.new(Atspi.StateSet.new([]), Atspi.CollectionMatchType.ALL, {"id": element_id},
                               Atspi.CollectionMatchType.ALL, [], Atspi.CollectionMatchType.ALL, [],
                               Atspi.CollectionMatchType.ALL, False)


def _page_root(node, bus):
    """The root of the page's tree below an application's web view: the first
    node served by another process, found with calls to the application only."""
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is None:
            continue
        if child.app is not None and child.app.bus_name != bus:
            return child
        found = _page_root(child, bus)
        if found is not None:
            return found
    return None


class Reader:
    def __init__(self):
        self._woken = False
        self._listener = Atspi.EventListener.new(self._wake)
        for kind in EVENTS:
            self._listener.register(kind)

    def _wake(self, _event):
        # Only noted: the reader's calls are made from its loop, since a handler
        # can run while one of them waits for its answer.
        self._woken = True

    def shown_text(self, pid, element_id, text, deadline):
        """Waits until the element of the page of process `pid` shows `text`;
        the monotonic time at which the reader saw it, and its box on the
        screen."""
        rule = _by_id(element_id)
        context = GLib.MainContext.default()
        timer = GLib.timeout_add(max(1, int((deadline - time.monotonic()) * 1000)), self._expire)
        self._expired = False
        app = root = None
        try:
            while True:
                self._woken = False
                try:
                    if app is None:
                        app = self._application(pid)
                    if app is not None and root is None:
                        root = _page_root(app, app.app.bus_name)
                    # The page's view, below the root, looks the element up
                    # itself; a new page has a new view, so it is taken anew.
                    view = root.get_child_at_index(0) if root is not None else None
                    found = view.get_matches(rule, Atspi.CollectionSortOrder.CANONICAL, 1, True) if view else []
                    node = found[0] if found else None
                    if node is not None and node.get_text(0, -1) == text and _shown(node):
                        return time.monotonic(), node.get_extents(Atspi.CoordType.SCREEN)
                except GLib.Error:
                    # Something went away while it was read: find the page again.
                    root = None
                while not self._woken:
                    if self._expired:
                        raise Timeout("%s never showed %r" % (element_id, text))
                    context.iteration(True)
        finally:
            if not self._expired:
                GLib.source_remove(timer)

    def _expire(self):
        self._expired = True
        return False

    @staticmethod
    def _application(pid):
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(index)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except GLib.Error:
                continue
        return None


def _shown(node):
    states = node.get_state_set()
    return states.contains(Atspi.StateType.SHOWING) and states.contains(Atspi.StateType.VISIBLE)
