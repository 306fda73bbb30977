"""The values of the options that the demo and the command line take, each refused
with a plain message that says what is wrong, and a parser that reports a bad option as
a single line."""

import argparse
import decimal


class OneLineErrorParser(argparse.ArgumentParser):
    """Reports a bad option as a single line and exits with status 2."""

    def error(self, message):
        self.exit(2, f"{self.prog}: error: {message}\n")


def positive_money(text):
    """An amount of money of the options: a positive number with at most two decimals (whole
    cents), as an int when it is whole. Each kind of bad value is told plainly."""
    try:
        value = decimal.Decimal(text)
    except decimal.InvalidOperation:
        raise argparse.ArgumentTypeError(f"not a number: {text!r}") from None
    if value.is_nan():
        raise argparse.ArgumentTypeError(f"must be a number, not NaN: {text!r}")
    if value.is_infinite():
        raise argparse.ArgumentTypeError(f"must be finite: {text!r}")
    if value < 0:
        raise argparse.ArgumentTypeError(f"must be positive: {text!r}")
    if value == 0:
        raise argparse.ArgumentTypeError(f"must be greater than 0: {text!r}")
    if decimal_places(value) > 2:
        raise argparse.ArgumentTypeError(f"must have at most two decimals: {text!r}")
    return int(value) if value == value.to_integral_value() else float(value)


def decimal_places(value):
    """The decimals of a finite Decimal, trailing zeros not counted (1.50 has one), read
    from its digits, so that no arithmetic of a very large or very small value can fail."""
    _, digits, exponent = value.as_tuple()
    while exponent < 0 and (not digits or digits[-1] == 0):
        digits, exponent = digits[:-1], exponent + 1
    return max(0, -exponent)


def session_count(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number: {text!r}") from None
    if not 1 <= value <= 1000:
        raise argparse.ArgumentTypeError(f"must be from 1 to 1000: {text!r}")
    return value
