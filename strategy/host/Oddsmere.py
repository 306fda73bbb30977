"""The host's random wheel: winning numbers of a European wheel for offline sessions.

`spin_wheel()` draws from the `random` module's shared generator, so `random.seed(n)`
makes a run of spins reproducible.
"""

import random

__all__ = ["spin_wheel"]


def spin_wheel(_getrandbits=random.getrandbits):
    """Return the winning number of one spin of a European wheel: 0 to 36, all equally likely.

    Six random bits make 0 to 63; draws of 37 and above are thrown away, which keeps every
    pocket exactly equally likely and costs less than `random.randrange(37)`.
    """
    number = _getrandbits(6)
    while number >= 37:
        number = _getrandbits(6)
    return number
