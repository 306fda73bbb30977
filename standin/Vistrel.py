"""The host's live statistics window, kept as data and drawn once at the end.

`Vistrel(title, name, icon_path, start_balance)` opens no window: it keeps every point it
is given (`updates`, one `GraphUpdate` per `update_graph` call, with copies of the lists),
counts `keep_alive` calls, and `run()` draws the balance curve into a PNG file under
"charts" in the host's user data folder (the "Trevanta_Roulette" folder under APPDATA),
prints that file's path and keeps it in `chart_path`; the file is written as the host's
records are (`Rondaro.write_new_file`), there whole or not at all. Every window made is
listed in the module-level list `windows`; `reset()` empties it.
"""

import io
import os
from typing import NamedTuple

import Rondaro

USER_DATA_FOLDER = "Trevanta_Roulette"
CHARTS_FOLDER = "charts"

windows = []


def reset():
    """Forget every window made so far."""
    windows.clear()


class GraphUpdate(NamedTuple):
    name: object
    spins: list
    balances: list
    stake: object


def charts_folder():
    """The folder the charts go to, created when it is missing."""
    path = os.path.join(os.environ["APPDATA"], USER_DATA_FOLDER, CHARTS_FOLDER)
    os.makedirs(path, exist_ok=True)
    return path


class Vistrel:
    """A live statistics window stand-in."""

    def __init__(self, title, name, icon_path, start_balance):
        self.title = title
        self.name = name
        self.icon_path = icon_path
        self.start_balance = start_balance
        self.updates = []
        self.keep_alive_count = 0
        self.run_count = 0
        self.chart_path = None
        windows.append(self)

    def __repr__(self):
        return f"<Vistrel {self.title!r} {self.name!r} updates={len(self.updates)}>"

    def update_graph(self, name, spins, balances, stake):
        # Copies: the session goes on appending to its own lists after this call.
        self.updates.append(GraphUpdate(name, list(spins), list(balances), stake))

    def keep_alive(self):
        self.keep_alive_count += 1

    @property
    def spins(self):
        """The spin counts of the last update."""
        return self.updates[-1].spins if self.updates else []

    @property
    def balances(self):
        """The balances of the last update."""
        return self.updates[-1].balances if self.updates else []

    @property
    def stake(self):
        """The stake of the last update."""
        return self.updates[-1].stake if self.updates else None

    def run(self):
        """Draw the balance curve into a new PNG file, print its path and return it."""
        # Only the Agg canvas, never pyplot: nothing global changes and no display is used.
        from matplotlib.backends.backend_agg import FigureCanvasAgg
        from matplotlib.figure import Figure
        from matplotlib.ticker import MaxNLocator

        self.run_count += 1
        spins, balances = self.spins, self.balances
        if not spins:
            spins, balances = [0], [self.start_balance]
        figure = Figure(figsize=(8, 4.5), dpi=100)
        FigureCanvasAgg(figure)
        axes = figure.add_subplot()
        axes.plot(spins, [float(b) for b in balances], marker="o", markersize=3,
                  color="tab:blue", label="balance")
        axes.axhline(float(self.start_balance), color="grey", linestyle="--", linewidth=1,
                     label="start balance")
        axes.set_title(f"{self.title}: {self.name}")
        axes.xaxis.set_major_locator(MaxNLocator(integer=True))
        axes.set_xlabel("spin")
        axes.set_ylabel("balance")
        axes.grid(True, alpha=0.3)
        axes.legend(loc="best")
        figure.tight_layout()

        safe_name = "".join(c if c.isalnum() else "_" for c in str(self.name)) or "chart"
        image = io.BytesIO()
        figure.savefig(image, format="png")
        path = Rondaro.write_new_file(charts_folder(), f"{safe_name}-", ".png", image.getvalue())
        self.chart_path = path
        print(path)
        return path
