"""What a screen reader sees of the installer's windows, read from another
process through MSAA (tests/harness/access_client.cpp under Wine)."""
import os
import subprocess
import time
from dataclasses import dataclass

from session import build_dir

WIZARD_CLASS = "installPage"
PROMPT_CLASS = "message"

ROLES = {0x09: "window", 0x0A: "client", 0x0F: "document", 0x14: "grouping",
         0x29: "static text", 0x2B: "push button", 0x2C: "check button", 0x30: "progress bar"}
STATES = [(0x1, "unavailable"), (0x4, "focused"), (0x8, "pressed"), (0x10, "checked"),
          (0x40, "read-only"), (0x80, "hot"), (0x100, "default"), (0x8000, "invisible"),
          (0x10000, "offscreen"), (0x100000, "focusable")]


@dataclass
class Node:
    depth: int
    role: str
    name: str
    value: str
    states: frozenset
    rect: tuple
    action: str

    @property
    def shown(self):
        return "invisible" not in self.states


@dataclass
class Tree:
    nodes: list
    navigation_same: bool
    parent_role: str

    def shown(self):
        return [n for n in self.nodes if n.shown]

    def find(self, name):
        return next(n for n in self.nodes if n.shown and n.name == name)


def _states(bits):
    return frozenset(name for bit, name in STATES if bits & bit)


def run(session, *args):
    """Runs the client in the session's prefix; (exit code, UTF-8 output)."""
    exe = os.path.join(build_dir(), "tests", "harness", "access_client.exe")
    try:
        result = subprocess.run(["wine", exe, *[str(a) for a in args]], env=session.prefix.env(),
                                capture_output=True, timeout=60)
    except subprocess.TimeoutExpired:
        return -1, ""
    return result.returncode, result.stdout.decode("utf-8", "replace")


def tree(session, window_class=WIZARD_CLASS):
    code, out = run(session, "tree", window_class)
    if code != 0:
        raise AssertionError(f"access_client tree {window_class}: exit {code}")
    nodes, navigation, parent = [], None, None
    for line in out.splitlines():
        fields = line.split("\t")
        if fields[0] == "navigation":
            navigation = fields[1] == "same"
        elif fields[0] == "parent":
            parent = ROLES.get(int(fields[1]), fields[1]) if fields[1].isdigit() else None
        elif len(fields) == 7:
            depth, role, name, value, states, rect, action = fields
            nodes.append(Node(int(depth), ROLES.get(int(role), role), name, value,
                              _states(int(states, 16)),
                              tuple(int(v) for v in rect.split(",")), action))
    return Tree(nodes, navigation, parent)


def do_default_action(session, name, window_class=WIZARD_CLASS):
    """True when the object accepted its default action. Judged by the answer
    printed, not the exit code: the action may end the installer before the
    client has let go of its objects."""
    _, out = run(session, "do", window_class, name)
    return "do\t0" in out


def value(session, name, window_class=WIZARD_CLASS):
    """Value of the shown object `name`, or None when there is none."""
    code, out = run(session, "value", window_class, name)
    return out.strip() if code == 0 else None


def dismiss_product(session):
    """Closes the product window the install started (it takes the foreground),
    as the user does before returning to the wizard."""
    import screen
    product = screen.wait_for_window("Clipmorph", timeout=15)
    product.key("alt+F4")
    screen.wait_until_gone("Clipmorph")
    time.sleep(0.5)


def focus(session, window_class=WIZARD_CLASS):
    """(role, name) of the focused object."""
    _, out = run(session, "focus", window_class)
    role, _, name = out.strip().partition("\t")
    return ROLES.get(int(role), role) if role.isdigit() else role, name


def hit(session, x, y, window_class=WIZARD_CLASS):
    """(role, name) of the object at client point x, y."""
    _, out = run(session, "hit", window_class, x, y)
    role, _, name = out.strip().partition("\t")
    return ROLES.get(int(role), role) if role.isdigit() else role, name


def table(tree_, title):
    """The shown objects as a plain-text table, for the record."""
    lines = [f"## {title}", "| depth | role | name | value | states |", "|---|---|---|---|---|"]
    for n in tree_.shown():
        value = n.value if len(n.value) <= 40 else n.value[:37] + "..."
        states = ", ".join(sorted(n.states - {"offscreen"})) or "-"
        lines.append(f"| {n.depth} | {n.role} | {n.name} | {value} | {states} |")
    return "\n".join(lines) + "\n"


def record_table(tree_, title):
    path = os.path.join(build_dir(), "ui-e2e", "access-tables.md")
    with open(path, "a", encoding="utf-8") as out:
        out.write(table(tree_, title) + "\n")
