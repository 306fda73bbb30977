"""Set-up of a live session: the form data consumed and waited for, the variant, the
table's limits and the screen, the rounding of the money values, the light check and the
live window; host answers of the wrong shape or type, and a host that re-enters."""

import decimal
import json
import operator

import pytest

import Varnel
from scripted_host import assert_raises_as_python
from support import ERROR, HostFailure, Raises, run_python


@pytest.fixture
def form_file(tmp_path, monkeypatch):
    appdata = tmp_path / "appdata"
    monkeypatch.setenv("APPDATA", str(appdata))
    return appdata / "Trevanta_Roulette" / "form_data.txt"


def save_form(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(data if isinstance(data, str) else json.dumps(data))


class TestFormData:
    def test_variant_from_the_form_is_played_and_the_file_emptied(self, host, form_file):
        save_form(form_file, {"option_menu_varnel": "V1", "strategy": "Qor Varnel"})
        host.results = [2]
        host.play(number=0, goal=1)
        assert form_file.stat().st_size == 0
        assert [c.args for c in host.calls("can_I_bet")][0] == ("Casino Nord", "Table 7", "even")
        assert ("click_on_first_half", ("Casino Nord", "Table 7")) in host.placements()[0]

    @pytest.mark.parametrize("zero", [0, 0.0], ids=["integer zero", "float zero"])
    def test_any_zero_reads_the_form(self, host, form_file, zero):
        save_form(form_file, {"option_menu_varnel": "V2"})
        host.results = [19]
        host.play(number=zero, goal=1)
        assert host.calls("can_I_bet")[0].args[2] == "odd"
        assert form_file.stat().st_size == 0

    def test_folder_is_created_and_an_empty_form_waited_for(self, host, form_file, monkeypatch):
        # The host saves the form while the session waits: the fourth read finds it.
        real_reader = Varnel.read_data_from_file
        reads = []

        def reader(path):
            reads.append(path)
            if len(reads) == 4:
                save_form(form_file, {"option_menu_varnel": "V2"})
            return real_reader(path)

        monkeypatch.setattr(Varnel, "read_data_from_file", reader)
        form_file.parent.mkdir(parents=True)
        form_file.write_text("")
        host.results = [19]
        host.play(number=0, goal=1)
        assert reads == [str(form_file)] * 4
        # Data read while waiting is not emptied.
        assert json.loads(form_file.read_text()) == {"option_menu_varnel": "V2"}
        assert host.calls("can_I_bet")[0].args[2] == "odd"

    def test_missing_folder_is_created(self, host, form_file, monkeypatch):
        calls = []

        def reader(path):
            calls.append(form_file.parent.is_dir())
            return {"option_menu_varnel": "V1"}

        monkeypatch.setattr(Varnel, "read_data_from_file", reader)
        host.results = [2]
        host.play(number=0, goal=1)
        assert calls == [True]
        assert form_file.stat().st_size == 0

    @pytest.mark.parametrize(
        "number", ["V1", "V2"], ids=["V1 given by the host", "V2 given by the host"]
    )
    def test_a_variant_code_from_the_host_leaves_the_form_alone(self, host, form_file, number):
        save_form(form_file, {"option_menu_varnel": "V1"})
        host.results = [2 if number == "V1" else 19]
        host.play(number=number, goal=1)
        assert json.loads(form_file.read_text()) == {"option_menu_varnel": "V1"}
        assert host.calls("can_I_bet")[0].args[2] == {"V1": "even", "V2": "odd"}[number]

    def test_missing_form_file_ends_the_session_unchanged(self, host, form_file):
        with pytest.raises(FileNotFoundError):
            host.play(number=0)
        assert host.names() == ["time"]

    def test_the_wait_for_the_saved_form_can_be_interrupted(self, tmp_path):
        # The host never saves the form: the session waits, and Ctrl+C must end it.
        appdata = tmp_path / "appdata"
        save_form(appdata / "Trevanta_Roulette" / "form_data.txt", "")
        code, out, err = run_python(f"""
            import os
            os.environ["APPDATA"] = {str(appdata)!r}
            from scripted_host import ScriptedHost

            host = ScriptedHost()
            host.install()
            print("ready", flush=True)
            try:
                host.play(number=0)
            except KeyboardInterrupt:
                print("interrupted")
        """, interrupt_after=1.0, timeout=30)
        assert (code, out) == (0, "interrupted\n"), err


class TestUnknownVariant:
    @pytest.mark.parametrize(
        "form, shown",
        [
            ({"option_menu_varnel": ""}, "''"),
            ({"strategy": "Qor Varnel"}, "None"),
            ({"option_menu_varnel": "V3"}, "'V3'"),
        ],
        ids=["the placeholder's empty value", "no variant member", "an unknown code"],
    )
    def test_form_variant_is_refused_after_the_form_is_consumed(self, host, form_file, form, shown):
        save_form(form_file, form)
        with pytest.raises(ValueError, match=f"variant {shown}"):
            host.play(number=0)
        assert form_file.stat().st_size == 0
        assert host.names() == ["time"]

    @pytest.mark.parametrize("number", ["v1", None, 7], ids=["lower case", "None", "a number"])
    def test_host_code_is_refused_before_any_table_call(self, host, number):
        with pytest.raises(ValueError, match=f"variant {number!r}"):
            host.play(number=number)
        assert host.names() == ["time"]


ROUNDING = pytest.mark.parametrize(
    "base_unit, initial_balance, chip_unit, balance, stake",
    [
        (0.25, 100, 0.25, 100, 1.0),
        (1, 250.456, 1, 250.46, 4),
        (0.2, 100, 0.2, 100, 0.8),
        (0.125, 100, 0.12, 100, 0.5),
        (decimal.Decimal("0.25"), decimal.Decimal("100.456"),
         decimal.Decimal("0.25"), decimal.Decimal("100.46"), decimal.Decimal("1.00")),
    ],
    ids=[
        "an integer balance stays an integer and 4 x 0.25 gives 1.0",
        "250.456 becomes 250.46",
        "4 x 0.2 is rounded to 0.8",
        "the chips are asked for round(0.125, 2), a tie to even",
        "decimals keep their own type and rounding",
    ],
)


class TestMoneyValues:
    @ROUNDING
    def test_start_balance_is_rounded_and_the_base_unit_kept(
        self, host, base_unit, initial_balance, chip_unit, balance, stake
    ):
        host.max_color = 0  # the table limit ends the session before the first pass
        host.play(base_unit=base_unit, initial_balance=initial_balance, goal=1, max_loss=20)
        (window,) = host.calls("Vistrel")
        assert window.args == ("Live Stats", "Qor Varnel", "assets/Rondaro_logo.ico", balance)
        assert type(window.args[3]) is type(balance)
        assert host.calls("update_graph")[0].args == ("Qor Varnel", [0], [balance], 0)
        record = host.record()
        assert record["base_unit"] is base_unit
        assert (record["initial_balance"], record["balance"]) == (balance, balance)
        assert type(record["balance"]) is type(balance)

    @ROUNDING
    def test_first_stake_is_four_base_units_rounded(
        self, host, base_unit, initial_balance, chip_unit, balance, stake
    ):
        # A lost first spin raises the stake past the table's limit.
        host.max_color = stake
        host.results = [31]
        host.play(base_unit=base_unit, initial_balance=initial_balance, goal=1, max_loss=20)
        assert host.stakes() == [stake]
        assert type(host.stakes()[0]) is type(stake)
        assert host.calls("find_best_combination")[0].args[3] == chip_unit
        assert host.calls("click_at_base_unit")[0].args[4:6] == (balance, balance)
        assert host.record()["result"] == "Table Limit"

    def test_goal_and_loss_limit_are_rounded(self, host):
        host.max_color = 0
        host.play(goal=2.675, max_loss=20.004)  # 2.675 is stored just below the tie
        assert host.record()["goal"] == 2.67
        assert host.calls("send_email")[0].args[8] == 2.67

    @pytest.mark.parametrize(
        "base_unit, stake", [(0, 0), (0.001, 0.0), (-1, -4)],
        ids=["zero", "below a cent", "negative"]
    )
    def test_a_stake_that_is_not_positive_is_refused_before_the_light_check(
        self, host, base_unit, stake
    ):
        with pytest.raises(ValueError) as caught:
            host.play(base_unit=base_unit)
        assert str(caught.value) == (
            "the first stake, 4 x base_unit rounded to 2 decimals, must be greater than 0; "
            f"got {stake!r} for base_unit {base_unit!r}"
        )
        assert host.names() == ["time", "max_bets", "size"]


class TestLightCheck:
    @pytest.mark.parametrize(
        "answers, expected",
        [
            ([], ["is_light"]),
            ([True], ["is_light", "mute", "speak_message", "sleep", "speak_message", "is_light"]),
            (
                [True, True, True],
                ["is_light", "mute", "speak_message", "sleep", "speak_message"]
                + ["is_light"] * 3,
            ),
        ],
        ids=[
            "a dark table is neither muted nor spoken to",
            "one light answer mutes and speaks once",
            "three light answers still mute once and speak twice",
        ],
    )
    def test_light_check(self, host, answers, expected):
        host.light = list(answers)
        host.max_color = 0
        host.play()
        names = host.names()
        window = names.index("Vistrel")
        assert names[names.index("size") + 1 : window] == expected
        assert [c.args for c in host.calls("sleep")] == ([(7,)] if answers else [])
        assert all(c.args == ("Casino Nord", "Table 7") for c in host.calls("mute"))

    def test_a_light_answer_whose_truth_test_raises_hands_back_its_exception(self, host):
        host.light = [Raises(ERROR)]
        with pytest.raises(HostFailure) as caught:
            host.play()
        assert caught.value is ERROR
        assert host.names()[-1] == "is_light"

    def test_a_host_that_deletes_rondaro_mid_session_gets_name_error_at_the_next_lookup(
        self, host
    ):
        host.light = [True] * 10
        host.answers["mute"] = lambda casino, table: delattr(Varnel, "Rondaro")
        with pytest.raises(NameError, match="name 'Rondaro' is not defined"):
            host.play()
        assert host.names()[-1] == "mute"


class TestLiveWindow:
    def test_window_opens_with_one_point_and_is_kept_alive(self, host):
        host.max_color = 0
        host.play(initial_balance=80)
        assert host.names()[host.names().index("Vistrel") :][:3] == [
            "Vistrel", "update_graph", "keep_alive",
        ]

    def test_no_window_call_in_a_whole_session_without_live_stats(self, host):
        host.results = [31, 20, 2]
        host.play(liveStats=False, goal=8)
        assert not {"Vistrel", "update_graph", "keep_alive", "run"} & set(host.names())
        assert host.names()[-1] == "send_email"


def generator():
    yield 500


def unpack(value):
    width, height = value


# A host answer of the wrong shape or type, and the operation whose error the
# interpreter raises for it.
WRONG_SHAPES = {
    "max_bets without item 6": ("max_bets", lambda c, t: (1, 2, 3), lambda: (1, 2, 3)[6]),
    "max_bets as a mapping without key 6": ("max_bets", lambda c, t: {}, lambda: {}[6]),
    "max_bets as None": ("max_bets", lambda c, t: None, lambda: operator.getitem(None, 6)),
    "max_bets as a generator": ("max_bets", lambda c, t: generator(), lambda: generator()[6]),
    "a screen size of one value": ("size", lambda: (1920,), lambda: unpack((1920,))),
    "a screen size of three values":
        ("size", lambda: (1920, 1080, 32), lambda: unpack((1920, 1080, 32))),
    "a screen size of None": ("size", lambda: None, lambda: unpack(None)),
    "a screen size of a number": ("size", lambda: 1920, lambda: unpack(1920)),
    "a screen size given as text": ("size", lambda: ("1920", "1080"), lambda: "1920" / 2),
}


class TestLimitsAndScreen:
    @pytest.mark.parametrize("name, answer, operation", WRONG_SHAPES.values(),
                             ids=WRONG_SHAPES.keys())
    def test_an_answer_of_the_wrong_shape_raises_the_interpreter_s_error(
        self, host, name, answer, operation
    ):
        host.answers[name] = answer
        host.results, host.after_results = [31], 0
        assert_raises_as_python(host, operation)

    def test_the_screen_size_iterable_s_own_type_error_reaches_the_host(self, host):
        error = TypeError("the host's own TypeError")

        class RaisingIterable:
            def __iter__(self):
                raise error

        host.answers["size"] = RaisingIterable
        with pytest.raises(TypeError) as caught:
            host.play()
        assert caught.value is error


def test_a_host_call_that_starts_the_session_again_ends_in_recursion_error():
    code, out, err = run_python("""
        from scripted_host import ScriptedHost

        host = ScriptedHost()
        host.answers["max_bets"] = lambda casino, table: host.play()
        host.install()
        try:
            host.play()
        except RecursionError:
            print("RecursionError")
    """)
    assert (code, out) == (0, "RecursionError\n"), err
