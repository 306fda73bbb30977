"""Shared test set-up: the stand-in host modules are importable as the host's own."""

import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
HOST = ROOT / "strategy" / "host"

if str(HOST) not in sys.path:
    sys.path.insert(0, str(HOST))
