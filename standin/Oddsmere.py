"""The host's random wheel: winning numbers of a European wheel for offline sessions.

`spin_wheel()` draws from the `random` module's shared generator, so `random.seed(n)`
makes a run of spins reproducible.
"""

import random

__all__ = ["spin_wheel"]


def spin_wheel():
    """Return the winning number of one spin of a European wheel: 0 to 36, all equally likely."""
    return random.randint(0, 36)
