"""Replays the input lines of an interactive session, read from standard input, and prints
the session as the interpreter gives it now: each statement after its prompts, then what
it printed, the value of an expression statement, or the last line of its traceback
under the traceback's heading and an ellipsis (the form doctest compares).

Lines that start with ">>> " begin a statement and lines that start with "... " continue
it; every other line stands for output and is dropped, so that an old session comes out
with the outputs of today."""

import contextlib
import io
import sys
import traceback


def statements(lines):
    """The statements of a session, each as the list of its lines without prompts."""
    current = None
    for line in lines:
        if line.startswith(">>> ") or line == ">>>":
            if current is not None:
                yield current
            current = [line[4:]]
        elif (line.startswith("... ") or line == "...") and current is not None:
            current.append(line[4:])
    if current is not None:
        yield current


def run(statement, namespace):
    """What the interactive interpreter shows for one statement."""
    shown = io.StringIO()
    source = "\n".join(statement) + "\n"
    with contextlib.redirect_stdout(shown):
        try:
            # "single" mode shows an expression statement's value, as the prompt does.
            exec(compile(source, "<session>", "single"), namespace)
        except Exception as error:
            last = traceback.format_exception_only(error)[-1]
            shown.write(f"Traceback (most recent call last):\n  ...\n{last}")
    return shown.getvalue()


def transcript(lines):
    namespace = {"__name__": "__main__"}
    out = []
    for statement in statements(lines):
        out.append((">>> " + statement[0]).rstrip())
        out.extend(("... " + line).rstrip() for line in statement[1:])
        out.extend(run(statement, namespace).splitlines())
    return out


if __name__ == "__main__":
    print("\n".join(transcript(sys.stdin.read().splitlines())))
