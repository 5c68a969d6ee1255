"""Reads byteshift's windows as a screen reader does, over the AT-SPI bus.

Usage: screen_reader_walk.py APP

Starts APP (byteshift_screen_reader_app) and goes through the program the
way a user of a screen reader would: it finds each window in the
accessibility tree, checks the role and name the reader would announce for
each control, and answers the window through the tree (the buttons' actions,
the entry's text) to reach the next one. Every wait is for a state of the
tree, bounded only so that a stuck program fails instead of hanging.

Needs a session bus and an X server (dbus-run-session, xvfb-run) and Qt's
bridge switched on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1).
"""

import subprocess
import sys
import time

import pyatspi

# Only a program that never got there waits this long: well short of the
# program's own limit on a held rewrite (GatedFiles::kGateLimit), so that a
# state never reached is reported as such.
STATE_LIMIT_S = 10
POLL_S = 0.05

# The bar's range on every platform (kProgressSteps), and where it stands
# when the rewrite holds after the first of four chunks.
PROGRESS_STEPS = 1000
HELD_STEP = PROGRESS_STEPS // 4

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, flush=True)
    return condition


class StepFailed(Exception):
    pass


def wait_for(find, what):
    """Polls find until it answers something other than None or False."""
    deadline = time.monotonic() + STATE_LIMIT_S
    while time.monotonic() < deadline:
        try:
            found = find()
        except Exception:  # a window going away mid-read
            found = None
        if found:
            return found
        time.sleep(POLL_S)
    raise StepFailed("never saw " + what)


def children(node):
    result = []
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            result.append(child)
    return result


def descendants(node):
    for child in children(node):
        yield child
        yield from descendants(child)


def has_state(node, state):
    return node.getState().contains(state)


def describe(node):
    return "%s %r" % (node.getRoleName(), node.name)


def application_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app.get_process_id() == pid:
            return app
    return None


def window(app, role, name):
    """The showing top-level window of the role and name."""
    for node in children(app):
        if node.getRole() == role and node.name == name and has_state(node, pyatspi.STATE_SHOWING):
            return node
    return None


def control(parent, role, name=None):
    for node in descendants(parent):
        if node.getRole() == role and (name is None or node.name == name):
            return node
    return None


def controls(parent, role):
    return [node for node in descendants(parent) if node.getRole() == role]


def labels_of(node):
    """The names of the nodes a labelled-by relation points at."""
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def press(button):
    """The button's own action, as a reader's user activates it."""
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in ("Press", "press", "click"):
        if wanted in names:
            return action.doAction(names.index(wanted))
    raise StepFailed("%s offers no press action, only %s" % (describe(button), names))


def button_names(parent):
    return sorted(node.name for node in controls(parent, pyatspi.ROLE_PUSH_BUTTON))


def report(node):
    """Prints what a reader meets in the window, for the test's log."""
    parts = [describe(child) for child in descendants(node)
             if child.getRole() != pyatspi.ROLE_FILLER]
    print("read %s: %s" % (describe(node), ", ".join(parts)), flush=True)


def gone(app, role, name):
    return window(app, role, name) is None


class Walk:
    def __init__(self, program):
        self.program = program
        self.app = wait_for(lambda: application_of(program.pid), "the program on the bus")

    def say(self, line):
        self.program.stdin.write(line + "\n")
        self.program.stdin.flush()

    def notice(self, text):
        """The notice: an alert captioned 信息： that reads its text and OK."""
        box = wait_for(lambda: window(self.app, pyatspi.ROLE_ALERT, "信息："),
                       "the notice reading " + text)
        report(box)
        labels = [node.name for node in controls(box, pyatspi.ROLE_LABEL)]
        check(text in labels, "the notice reads %r; its labels: %s" % (text, labels))
        ok = control(box, pyatspi.ROLE_PUSH_BUTTON)
        check(ok is not None and ok.name == "确定",
              "the notice's one button is named 确定: %s" % button_names(box))
        press(ok)
        wait_for(lambda: gone(self.app, pyatspi.ROLE_ALERT, "信息："), "the notice close")

    def main_window(self):
        """A frame named byteshift, usable, its controls named by their captions."""
        frame = wait_for(lambda: window(self.app, pyatspi.ROLE_FRAME, "byteshift"),
                         "a frame named byteshift")
        wait_for(lambda: has_state(frame, pyatspi.STATE_SENSITIVE), "the main window usable")
        report(frame)
        check(button_names(frame) == sorted(["加密", "解密"]),
              "the main window's buttons: %s" % button_names(frame))
        box = control(frame, pyatspi.ROLE_CHECK_BOX)
        check(box is not None and box.name == "关闭启动信息框",
              "the check box is named 关闭启动信息框: %s" % (box and describe(box)))
        check(box is not None and not has_state(box, pyatspi.STATE_CHECKED),
              "the check box reads unchecked while the notice is on")
        return frame

    def prompt(self, frame, button, title, line):
        """The prompt: a dialog whose password entry is named by its line."""
        press(control(frame, pyatspi.ROLE_PUSH_BUTTON, button))
        dialog = wait_for(lambda: window(self.app, pyatspi.ROLE_DIALOG, title),
                          "the prompt " + title)
        report(dialog)
        entry = control(dialog, pyatspi.ROLE_PASSWORD_TEXT)
        if not check(entry is not None, title + " has a password entry"):
            raise StepFailed("no entry to type into")
        check(entry.name == line, "the entry is named %r, not %r" % (line, entry.name))
        check(labels_of(entry) == [line],
              "the entry is labelled by its line: %s" % labels_of(entry))
        wait_for(lambda: has_state(entry, pyatspi.STATE_FOCUSED), "the entry with the focus")
        check(button_names(dialog) == sorted(["确认输入(O)", "取消(C)"]),
              "the prompt's buttons: %s" % button_names(dialog))
        entry.queryEditableText().insertText(0, "abc", 3)
        press(control(dialog, pyatspi.ROLE_PUSH_BUTTON, "确认输入(O)"))
        wait_for(lambda: gone(self.app, pyatspi.ROLE_DIALOG, title), "the prompt close")

    def progress_window(self, title):
        """The progress window: a dialog with a bar named for the task, at its step."""
        dialog = wait_for(lambda: window(self.app, pyatspi.ROLE_DIALOG, title),
                          "the progress window " + title)
        report(dialog)
        bar = control(dialog, pyatspi.ROLE_PROGRESS_BAR)
        if not check(bar is not None, title + " has a progress bar"):
            raise StepFailed("no bar to read")
        check(bar.name == title, "the bar is named %r, not %r" % (title, bar.name))
        check(labels_of(bar) == [title], "the bar is labelled by its task: %s" % labels_of(bar))
        value = bar.queryValue()
        wait_for(lambda: value.currentValue == HELD_STEP, "the bar at the held step")
        check((value.minimumValue, value.maximumValue) == (0, PROGRESS_STEPS),
              "the bar runs 0 to %d: %s..%s" % (PROGRESS_STEPS, value.minimumValue,
                                                value.maximumValue))
        check(button_names(dialog) == ["取消"],
              "the progress window's one button: %s" % button_names(dialog))
        return dialog

    def cancel_progress(self, title):
        dialog = self.progress_window(title)
        cancel = control(dialog, pyatspi.ROLE_PUSH_BUTTON, "取消")
        press(cancel)
        # Taken: 取消 greys while the held rewrite still has its chunk.
        wait_for(lambda: has_state(cancel, pyatspi.STATE_SHOWING) and
                 not has_state(cancel, pyatspi.STATE_SENSITIVE), "取消 greyed")
        self.say("open")
        wait_for(lambda: gone(self.app, pyatspi.ROLE_DIALOG, title), "the progress window close")

    def finish_progress(self, title):
        self.progress_window(title)
        self.say("open")
        wait_for(lambda: gone(self.app, pyatspi.ROLE_DIALOG, title), "the progress window close")


def walk(program):
    reader = Walk(program)
    reader.notice("欢迎进入本程序\n作者联系方式：见使用说明")
    frame = reader.main_window()
    reader.prompt(frame, "加密", "加密框", "请输入加密的密码")
    reader.cancel_progress("正在加密")
    frame = reader.main_window()
    reader.prompt(frame, "解密", "解密框", "请输入解密的密码")
    reader.finish_progress("正在解密")
    reader.notice("解密成功！")
    reader.main_window()
    reader.say("close")


def main():
    program = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, text=True)
    try:
        walk(program)
    except Exception as error:  # a missing window or control ends the walk
        check(False, "%s: %s" % (type(error).__name__, error))
    finally:
        if program.stdin:
            program.stdin.close()
    try:
        status = program.wait(timeout=STATE_LIMIT_S)
    except subprocess.TimeoutExpired:
        program.kill()
        status = program.wait()
    check(status == 0, "the program ended with %s" % status)
    print("%d failed" % len(failures) if failures else "every window read as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
