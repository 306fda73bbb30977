"""A minimal host, frozen by the freezing test: it installs the strategy into the form of
its bundle, reads the version of the modules' distribution, estimates the chance of
reaching the goal and plays a short live session on the stand-in table with instant
pauses, then prints what it saw as one JSON line.

The estimate and the session are functions of their own, so that the test can play them
in its own interpreter and hold the frozen program's answers against them."""

import contextlib
import importlib.metadata
import io
import json
import os
import random
import sys
import time
import types

CASINO, TABLE, CURRENCY = "Frozen Casino", "Frozen Roulette", "EUR"
BASE_UNIT, INITIAL_BALANCE, GOAL, MAX_LOSS = 1, 100, 20, 60
ESTIMATE_SEED, TABLE_SEED = 20240611, 7
FORM_FILES = ("index.html", "scripts.js")
INSTANT = types.SimpleNamespace(sleep=lambda seconds: None, time=time.time)


def printed_lines(run):
    """What run() printed, as lines, and what it returned."""
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        result = run()
    return out.getvalue().splitlines(), result


def install():
    def run():
        import Add_strategy_Varnel
        return Add_strategy_Varnel
    said, installer = printed_lines(run)
    form = {}
    for name in FORM_FILES:
        with open(os.path.join(installer.base_path, name)) as file:
            form[name] = file.read()
    return {"file": installer.__file__, "base_path": installer.base_path, "said": said,
            "form": form}


def estimate():
    import Varnel
    random.seed(ESTIMATE_SEED)
    return Varnel.Varnel_Percentage(BASE_UNIT, INITIAL_BALANCE, GOAL, MAX_LOSS, True)


def session():
    import Rondaro
    import Varnel
    Rondaro.reset()
    table = Rondaro.configure_table(CASINO, TABLE, bankroll=INITIAL_BALANCE, seed=TABLE_SEED)
    Varnel.time = INSTANT
    said, _ = printed_lines(lambda: Varnel.Varnel_Strategy(
        CASINO, TABLE, CURRENCY, BASE_UNIT, INITIAL_BALANCE, GOAL, MAX_LOSS, "V1",
        "player@example.org", 2, False))
    record = Rondaro.saved_sessions()[-1]
    return {"outcome": record[7], "balance": record[6], "ledger": str(table.ledger),
            "spins": len(table.rounds),
            "result_lines": sum(line.startswith("result:") for line in said)}


def main():
    installed = install()
    import Varnel
    modules = {name: getattr(Varnel, name) for name in (
        "Rondaro", "Oddsmere", "Vistrel", "Image", "ImageTk", "iio", "pyautogui")}
    modules.update(Varnel=Varnel, tkinter=sys.modules["tkinter"])
    report = {
        "frozen": getattr(sys, "frozen", False),
        "bundle": getattr(sys, "_MEIPASS", None),
        "installer": installed,
        "version": importlib.metadata.version("varnel"),
        "modules": {name: module.__file__ for name, module in modules.items()},
        "estimate": estimate(),
        "session": session(),
    }
    print(json.dumps(report))


if __name__ == "__main__":
    main()
