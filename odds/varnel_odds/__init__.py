"""The exact odds of the Varnel roulette strategy on a fair wheel, without a host: the
chance that a simulated session reaches its goal, the odds and the final balances of a
live session at a table, the net result of a night of sessions, with its stops, and the
money a night needs. The functions are
Varnel's own, with the same answers bit for bit; importing the module imports none of the
host's modules and nothing that needs a display, so the odds can be had in a notebook, a
web service or a headless check. ``python -m varnel_odds`` prints the odds of a session
and of a night."""

from varnel_odds._odds import *  # noqa: F403 - the compiled module's names, in its order
from varnel_odds._odds import __version__  # noqa: F401

# The size limit's error is the package's own, as its functions are.
SizeLimitError.__module__ = __name__  # noqa: F405
