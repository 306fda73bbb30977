"""Varnel_Simulator, Varnel_Percentage and Varnel_Optimal_Base_Unit in plain Python, as a
Python developer would write them from the rules: the reference that the tests hold the
module against, and the baseline of the benchmarks.

Like the module, these functions find Oddsmere and its spin_wheel, Rondaro, print and
each other by name at every call, in this module's namespace and then among the
built-ins, so a test or a benchmark binds its own host here. They make the module's
operations on the money values, and only those, in the module's order: money values of a
type that counts or fails its operations meet the same operations in both.
"""

import Oddsmere
import Rondaro


def Varnel_Simulator(base_unit, initial_balance, goal, max_loss, *, trace=None):
    """One session on the host's spins: "yes" when it ended at or above its goal.

    trace, when given, is a list that receives one (winning number, balance after the
    spin, stake of the next spin) for every spin played."""
    balance = initial_balance
    initial_balance_1 = initial_balance
    bet_amount = round(4 * base_unit, 2)
    if not bet_amount > 0:
        raise ValueError("the first stake, 4 x base_unit rounded to 2 decimals, must be "
                         f"greater than 0; got {bet_amount!r} for base_unit {base_unit!r}")
    Even = list(range(2, 37, 2))
    Low = list(range(1, 19))
    First_Dozen = list(range(1, 13))
    Second_Dozen = list(range(13, 25))
    while balance >= (initial_balance - max_loss) + bet_amount and balance < initial_balance + goal:
        result = Oddsmere.spin_wheel()
        hits = 0
        balance = balance - bet_amount
        if result in Even:
            balance = round(balance + bet_amount / 2, 2)
            hits += 1
        if result in Low:
            balance = round(balance + bet_amount / 2, 2)
            hits += 1
        if result in First_Dozen or result in Second_Dozen:
            balance = round(balance + 3 * bet_amount / 4, 2)
            hits += 1
        if hits >= 2 and balance >= initial_balance_1:
            initial_balance_1 = balance
            bet_amount = round(4 * base_unit, 2)
        elif hits >= 2 and balance < initial_balance_1:
            pass
        elif hits < 2:
            bet_amount = round(2 * bet_amount + 4 * base_unit, 2)
        if trace is not None:
            trace.append((result, balance, bet_amount))
    if balance >= initial_balance + goal:
        return "yes"
    return "no"


def Varnel_Percentage(base_unit, initial_balance, goal, max_loss, quiet):
    """The share of 10000 sessions that reach the goal, in percent."""
    if not quiet:
        print("Please wait while calculating the probability ...")
    result = 0
    repetition = 10000
    for _ in range(repetition):
        if Varnel_Simulator(base_unit, initial_balance, goal, max_loss) == "yes":
            result += 1
    return result * 100 / repetition


def Varnel_Optimal_Base_Unit(casino, table, currency, initial_balance, goal, max_loss):
    """The table's base unit with the best estimate, and that estimate."""
    print("Please wait while calculating the optimal base unit ...")
    percentages = []
    base_units = Rondaro.get_base_units(casino, table, currency)
    for base_unit in base_units:
        # A first stake that is not above 0 could never end a session.
        if (base_unit <= goal and base_unit <= initial_balance and base_unit <= max_loss
                and round(4 * base_unit, 2) > 0):
            percentages.append(Varnel_Percentage(base_unit, initial_balance, goal, max_loss, True))
        else:
            percentages.append(0.0)
    max_percentage = max(percentages)
    index = percentages.index(max_percentage)
    return base_units[index], max_percentage
