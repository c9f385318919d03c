#!/usr/bin/env python3
# The product as a screen reader meets it: on a private X server with a session bus and the
# accessibility bus, the reader finds the window's tree, reads the sign-in page (named fields,
# buttons, links, headings), follows the focus across Tab presses, fills the form and presses the
# sign-in button through the accessibility interfaces, and then reads the dashboard (the start
# toggle with its state and action, the navigation items as buttons with one selected, the
# outbound mode as buttons of their own group with one selected, the cards as groups named by the
# headings they hold) and follows Tab onto the rail and back round.
#
# Environment: KS_PRODUCT_DIR (the installed layout) and KS_PANEL_STANDIN_PATH (the panel
# stand-in program).
import json
import os
import select
import socket
import subprocess
import tempfile
import threading
import time
import unittest


def wait_for(condition, timeout, pump=None):
    """Polls `condition` until it is true or `timeout` seconds pass; `pump` runs between polls."""
    end = time.monotonic() + timeout
    while True:
        if pump:
            pump()
        value = condition()
        if value or time.monotonic() > end:
            return value
        time.sleep(0.05)


def read_line(fd, timeout):
    """One line a child writes to `fd` at start-up (a display number, a bus address)."""
    data = b""
    end = time.monotonic() + timeout
    while b"\n" not in data and time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], max(0.0, end - time.monotonic()))
        if not ready:
            break
        chunk = os.read(fd, 4096)
        if not chunk:
            break
        data += chunk
    os.close(fd)
    return data.decode().strip()


class Desktop:
    """Xvfb, a session bus and the accessibility bus with a screen reader switched on."""

    def __init__(self):
        self.children = []
        r, w = os.pipe()
        self.children.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x900x24", "-nolisten", "tcp"], pass_fds=[w]))
        os.close(w)
        self.display = ":" + read_line(r, 30)
        r, w = os.pipe()
        self.children.append(subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=%d" % w], pass_fds=[w]))
        os.close(w)
        self.bus = read_line(r, 30)
        os.environ["DISPLAY"] = self.display
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        # What a screen reader does as it starts: the bus launcher starts with the call, and
        # applications that start after it publish their trees.
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                        "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status",
                        "ScreenReaderEnabled", "<true>"], check=True, stdout=subprocess.DEVNULL, timeout=30)

    def close(self):
        for p in reversed(self.children):
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()


class Panel:
    """The panel stand-in; its log tells what the product asked."""

    def __init__(self, program, data_dir):
        self.process = subprocess.Popen([program, "--data-dir", data_dir], stdout=subprocess.PIPE)
        line = json.loads(read_line(os.dup(self.process.stdout.fileno()), 30))
        self.http = "http://127.0.0.1:%d" % line["http"]
        self.https = "https://127.0.0.1:%d" % line["https"]
        self.ca = line["ca"]
        # Whatever it prints later must not fill the pipe and stop it.
        threading.Thread(target=self.process.stdout.read, daemon=True).start()

    def seen(self, method, path):
        import urllib.request
        with urllib.request.urlopen(self.http + "/_control/log", timeout=10) as r:
            log = json.load(r)
        return sum(1 for e in log if e.get("method") == method and e.get("path", "").startswith(path))

    def close(self):
        self.process.kill()
        self.process.wait(10)


class ScreenReaderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.product_dir = os.environ["KS_PRODUCT_DIR"]
        cls.tmp = tempfile.TemporaryDirectory()
        cls.desktop = Desktop()
        global pyatspi, GLib
        import pyatspi  # after the buses exist: the library finds them when loaded
        from gi.repository import GLib
        cls.panel = Panel(os.environ["KS_PANEL_STANDIN_PATH"], os.path.join(cls.tmp.name, "panel"))
        home = os.path.join(cls.tmp.name, "home")
        os.makedirs(home)
        with open(os.path.join(home, "cipher.json"), "w") as f:
            json.dump({"piece1": "00112233445566778899", "piece2": "99887766554433221100",
                       "piece3": "aabbccddeeff001122334455", "diskLabel": "kestrovadsk", "xorLabel": "kestrovaxr"}, f)
        # A mixed port and a system proxy of the test's own: a product beside the tests may hold
        # the default port and keeps the machine's proxy setting.
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        with open(os.path.join(home, "shared_preferences.json"), "w") as f:
            json.dump({"kestrov.config": json.dumps({"patchClashConfig": {"mixed-port": port}})}, f)
        env = dict(os.environ)
        env.update({"QT_QPA_PLATFORM": "xcb", "KESTROVA_HOME": home,
                    "KESTROVA_SYSTEM_PROXY_FILE": os.path.join(home, "system_proxy.state"),
                    "KESTROVA_REMOTE_CONFIG_SOURCES": cls.panel.http + "/oss/config.json",
                    "KESTROVA_PANEL_HOST": cls.panel.https + "/api/v1", "KESTROVA_TRUSTED_ROOTS": cls.panel.ca})
        for name in ("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY"):
            env.pop(name, None)
        cls.product = subprocess.Popen([os.path.join(cls.product_dir, "Kestrova")], env=env)
        cls.focused = []
        pyatspi.Registry.registerEventListener(cls.on_focus, "object:state-changed:focused")

    @classmethod
    def tearDownClass(cls):
        cls.product.kill()
        cls.product.wait(10)
        cls.panel.close()
        cls.desktop.close()
        cls.tmp.cleanup()

    @classmethod
    def on_focus(cls, event):
        if event.detail1:
            try:
                cls.focused.append((event.source.getRoleName(), event.source.name))
            except Exception:
                pass

    @staticmethod
    def pump():
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    # The reader's view.
    def app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name == "Kestrova":
                return a
        return None

    def nodes(self):
        """Every node below the application: (role name, name, states, accessible)."""
        out = []
        a = self.app()
        if a is None:
            return out
        todo = [a]
        while todo:
            n = todo.pop(0)
            try:
                kids = [n.getChildAtIndex(i) for i in range(n.childCount)]
            except Exception:
                continue
            for k in kids:
                if k is None:
                    continue
                try:
                    out.append((k.getRoleName(), k.name, k.getState(), k))
                except Exception:
                    continue
                todo.append(k)
        return out

    def find(self, role, name):
        for r, n, s, acc in self.nodes():
            if r == role and n == name:
                return acc
        return None

    def wait_node(self, role, name, timeout=30):
        return wait_for(lambda: self.find(role, name), timeout, self.pump)

    def dump(self):
        return "\n".join("%s %r %s" % (r, n, [pyatspi.stateToString(x) for x in s.getStates()])
                         for r, n, s, _ in self.nodes())

    def key(self, name):
        subprocess.run(["xdotool", "key", name], check=True, timeout=10)

    def act(self, acc, name):
        """Runs the node's action of that name (Qt's: "Press", "SetFocus")."""
        action = acc.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        for i, n in enumerate(names):
            if n.lower() == name.lower():
                return action.doAction(i)
        self.fail("no %s action on %s: %r" % (name, acc.name, names))

    def states(self, acc):
        return {pyatspi.stateToString(x) for x in acc.getState().getStates()}

    def focus_went_to(self, role, name, timeout=10):
        """True once a focus event for that node arrived; the reader's own state agrees."""
        def arrived():
            return (role, name) in self.focused
        if not wait_for(arrived, timeout, self.pump):
            return False
        acc = self.find(role, name)
        return acc is not None and "focused" in self.states(acc)

    def test_reads_the_sign_in_page_signs_in_and_reads_the_dashboard(self):
        # The sign-in page: fields named by their labels, the button, the link and the headings.
        email = self.wait_node("text", "Email", 60)
        self.assertIsNotNone(email, "no field named Email:\n" + self.dump())
        password = self.find("password text", "Password")
        self.assertIsNotNone(password, self.dump())
        login = self.find("push button", "Login")
        self.assertIsNotNone(login, self.dump())
        self.assertIsNotNone(self.find("push button", "Register account"), self.dump())
        headings = [n for r, n, _, _ in self.nodes() if r == "heading"]
        self.assertTrue(headings and all(headings), "headings without text: %r" % headings)
        for acc in (email, password, login):
            self.assertIn("focusable", self.states(acc))
        self.assertIn("editable", self.states(email))

        # The focus follows the reader and the Tab key: the field, the password, the button, the link.
        # A click on the emblem pane gives the window the keyboard (there is no window manager).
        subprocess.run(["xdotool", "mousemove", "500", "450", "click", "1"], check=True, timeout=10)
        self.act(email, "SetFocus")
        self.assertTrue(self.focus_went_to("text", "Email"), "focused: %r" % self.focused)
        self.key("Tab")
        self.assertTrue(self.focus_went_to("password text", "Password"), "focused: %r" % self.focused)
        self.key("Tab")
        self.assertTrue(self.focus_went_to("push button", "Login"), "focused: %r" % self.focused)
        self.key("Tab")
        self.assertTrue(self.focus_went_to("push button", "Register account"), "focused: %r" % self.focused)

        # Filled through the editable-text interface, the fields keep their names; the e-mail
        # reads back, the password publishes nothing.
        email.queryEditableText().setTextContents("user@example.com")
        password.queryEditableText().setTextContents(" s3cret pass ")  # the stand-in's demo account
        self.assertTrue(wait_for(lambda: self.find("text", "Email") is not None and
                                 self.find("text", "Email").queryText().getText(0, -1) == "user@example.com",
                                 10, self.pump), self.dump())
        password = self.find("password text", "Password")
        self.assertIsNotNone(password, "the password field lost its name:\n" + self.dump())
        self.assertEqual(password.queryText().getText(0, -1), "")
        self.assertEqual(self.panel.seen("POST", "/api/v1/passport/auth/login"), 0, "nobody signs in by itself")
        self.act(self.find("push button", "Login"), "Press")
        self.assertTrue(wait_for(lambda: self.panel.seen("POST", "/api/v1/passport/auth/login") > 0, 30),
                        "the press did not sign in")

        # The dashboard: the start control is a toggle that tells whether the proxy runs and offers
        # the toggle as its action.
        def start_toggle():
            for r, n, s, acc in self.nodes():
                if n in ("Start", "Stop", "Suspended\u2026") and r in ("check box", "toggle button"):
                    return acc
            return None
        toggle = wait_for(start_toggle, 60, self.pump)
        self.assertIsNotNone(toggle, "no start toggle:\n" + self.dump())
        self.assertIn("enabled", self.states(toggle))
        self.assertNotIn("checked", self.states(toggle))
        self.act(toggle, "Toggle")
        self.assertTrue(wait_for(lambda: start_toggle() is not None and "checked" in self.states(start_toggle()), 30, self.pump),
                        "the toggle's action did not start the proxy:\n" + self.dump())
        self.assertEqual(start_toggle().name, "Stop")
        self.act(start_toggle(), "Toggle")
        self.assertTrue(wait_for(lambda: start_toggle() is not None and "checked" not in self.states(start_toggle()), 30,
                                 self.pump), self.dump())

        # The navigation items are buttons, the shown page's selected.
        navigation = ("Home", "Profiles", "Plans", "More", "My Profile")
        rail_roles = ("push button", "button")
        items = [(n, s.contains(pyatspi.STATE_SELECTED)) for r, n, s, _ in self.nodes()
                 if r in rail_roles and n in navigation]
        self.assertEqual(sorted(set(n for n, _ in items)), sorted(navigation), self.dump())
        self.assertEqual([n for n, on in items if on], ["Home"], self.dump())
        # The outbound mode is a choice of its own: buttons in their group, exactly one selected;
        # nothing else on the page reads as selected.
        # The card and its bar are both named "Outbound mode"; the bar is the one holding the buttons.
        groups = [acc for r, n, s, acc in self.nodes() if r in ("panel", "grouping") and n == "Outbound mode"]
        self.assertTrue(groups, self.dump())
        modes = []
        for group in groups:
            found = []
            for i in range(group.childCount):
                k = group.getChildAtIndex(i)
                if k is not None and k.getRoleName() in rail_roles:
                    found.append((k.name, k.getState().contains(pyatspi.STATE_SELECTED)))
            if len(found) > len(modes):
                modes = found
        self.assertGreaterEqual(len(modes), 2, self.dump())
        chosen = [n for n, on in modes if on]
        self.assertEqual(len(chosen), 1, self.dump())
        self.assertEqual(sorted(n for r, n, s, _ in self.nodes() if s.contains(pyatspi.STATE_SELECTED)), sorted(["Home"] + chosen),
                         self.dump())
        # Each card is a group named by its heading, which it holds.
        def cards():
            out = {}
            for r, n, _, acc in self.nodes():
                if r in ("panel", "grouping", "group") and n:
                    todo, heads = [acc], []
                    while todo:
                        x = todo.pop()
                        for i in range(x.childCount):
                            k = x.getChildAtIndex(i)
                            if k is None:
                                continue
                            if k.getRoleName() == "heading":
                                heads.append(k.name)
                            todo.append(k)
                    if heads or n != "Outbound mode":
                        out[n] = heads
            return out
        found = cards()
        # The outbound card is named "Outbound mode" over its heading "Outbound".
        self.assertTrue({"Status", "Outbound mode"} <= set(found), "groups %r:\n%s" % (found, self.dump()))
        # The subscription card is named "Subscription info" over its plan's name as heading.
        for name, heads in found.items():
            if name == "Subscription info":
                self.assertTrue(heads, "the subscription card has no heading:\n%s" % self.dump())
                continue
            self.assertTrue(any(h.startswith(name) or name.startswith(h) for h in heads), "the card %r has no heading: %r\n%s" % (name, heads, self.dump()))
        # The dashboard's switches are check boxes that tell their state (a fresh data folder: the
        # system proxy on, TUN off).
        switches = {n: s.contains(pyatspi.STATE_CHECKED) for r, n, s, _ in self.nodes() if r == "check box"}
        self.assertEqual((switches.get("System proxy"), switches.get("TUN")), (True, False), self.dump())

        # On the dashboard the first Tab reaches the start toggle, before the bar and the rail; Tab
        # goes on to the rail and comes back round to the toggle.
        self.focused.clear()
        self.key("Tab")
        self.assertTrue(wait_for(lambda: any(r == "check box" and n in ("Start", "Stop") for r, n in self.focused),
                                 10, self.pump), "focused: %r" % self.focused)
        self.focused.clear()
        rail_item = lambda name: lambda: any(r in rail_roles and n == name for r, n in self.focused)
        for _ in range(40):
            self.key("Tab")
            if wait_for(rail_item("Home"), 0.4, self.pump):
                break
        self.assertTrue(rail_item("Home")(), "Tab never reached the rail: %r" % self.focused)
        reached_rail = len(self.focused)
        for _ in range(40):
            self.key("Tab")
            if wait_for(lambda: any(n == "Start" for _, n in self.focused[reached_rail:]), 0.4, self.pump):
                break
        self.assertTrue(any(n == "Start" for _, n in self.focused[reached_rail:]),
                        "Tab did not come back round to the toggle: %r" % self.focused)

        # A pick on the rail with the keyboard keeps the keyboard on the rail's item.
        for _ in range(8):
            self.key("shift+Tab")
            if wait_for(lambda: self.focused and self.focused[-1][1] == "Plans" and self.focused[-1][0] in rail_roles,
                        0.4, self.pump):
                break
        self.assertEqual(self.focused[-1][1], "Plans", "focused: %r" % self.focused)
        self.key("Return")
        plans = lambda: next((acc for r, n, _, acc in self.nodes() if r in rail_roles and n == "Plans"), None)
        self.assertTrue(wait_for(lambda: plans() is not None and "selected" in self.states(plans()), 10, self.pump), self.dump())
        time.sleep(1)
        self.pump()
        self.assertIn("focused", self.states(plans()), "the pick lost the keyboard: %r" % self.focused)


if __name__ == "__main__":
    unittest.main(verbosity=2)
