"""The installed sample form in a real browser: the strategy menu offers Qor Varnel, whose
variant menu is shown, and must be filled in, only while it is chosen."""

import json
import os
import shutil
import sys

import pytest

from installer_support import ROOT, copy_form, load_installer

CHROMIUM = shutil.which("chromium")
ON_CI = bool(os.environ.get("CI"))

# Off CI a machine without chromium skips these tests; on CI they must run.
if CHROMIUM is None and not ON_CI:
    pytest.skip("chromium is not installed", allow_module_level=True)

from playwright.sync_api import sync_playwright  # noqa: E402

ARTIFACTS = ROOT / "test-artifacts"


@pytest.fixture(scope="module")
def installed_form(tmp_path_factory):
    folder = copy_form(tmp_path_factory.mktemp("form"))
    with pytest.MonkeyPatch.context() as patch:
        patch.setattr(sys, "_MEIPASS", str(folder), raising=False)
        load_installer()
    return folder / "index.html"


@pytest.fixture(scope="module")
def browser():
    assert CHROMIUM is not None, "chromium is needed for the browser tests"
    with sync_playwright() as playwright:
        browser = playwright.chromium.launch(executable_path=CHROMIUM, headless=True)
        yield browser
        browser.close()


@pytest.fixture
def page(browser, installed_form):
    """The installed form, opened from its file; the test fails on any script error."""
    page = browser.new_page(viewport={"width": 900, "height": 900})
    errors = []
    page.on("pageerror", lambda error: errors.append(str(error)))
    page.on("console", lambda message: message.type == "error" and errors.append(message.text))
    page.goto(installed_form.as_uri())
    yield page
    page.close()
    assert errors == []


def saved_form_data(page):
    text = page.text_content("#saved_form_data")
    return json.loads(text) if text else None


def variant_menu_state(page):
    """(container shown, variant menu required)"""
    return (page.is_visible("#varnel_container"),
            page.eval_on_selector("#option_menu_varnel", "menu => menu.required"))


def test_the_strategy_menu_offers_qor_varnel(page):
    options = page.eval_on_selector_all(
        "#option_menu_strategy option", "options => options.map(o => [o.value, o.textContent])")
    assert ["Varnel", "Qor Varnel"] in options
    assert options.index(["Varnel", "Qor Varnel"]) == options.index(["Orvendel", "Orvendel"]) + 1


def test_the_variant_menu_is_hidden_until_varnel_is_chosen(page):
    assert variant_menu_state(page) == (False, False)
    page.select_option("#option_menu_strategy", "Varnel")
    assert variant_menu_state(page) == (True, True)
    variants = page.eval_on_selector_all(
        "#option_menu_varnel option", "options => options.map(o => [o.value, o.disabled])")
    assert variants == [["", True], ["V1", False], ["V2", False]]
    ARTIFACTS.mkdir(exist_ok=True)
    page.screenshot(path=str(ARTIFACTS / "installer-variant-menu.png"), full_page=True)


def test_the_form_is_not_sent_on_the_placeholder_and_is_sent_with_v1(page):
    page.select_option("#option_menu_strategy", "Varnel")
    page.click("#save_button")
    assert saved_form_data(page) is None
    assert page.eval_on_selector("#option_menu_varnel", "menu => menu.validity.valueMissing")

    page.select_option("#option_menu_varnel", "V1")
    page.click("#save_button")
    saved = saved_form_data(page)
    assert saved["option_menu_strategy"] == "Varnel"
    assert saved["option_menu_varnel"] == "V1"


def test_another_strategy_hides_the_variant_menu_and_drops_the_requirement(page):
    page.select_option("#option_menu_strategy", "Varnel")
    page.select_option("#option_menu_strategy", "Orvendel")
    assert variant_menu_state(page) == (False, False)
    page.click("#save_button")
    saved = saved_form_data(page)
    assert saved["option_menu_strategy"] == "Orvendel"
    assert "option_menu_varnel" not in saved, "the placeholder is disabled, so it is never sent"


def test_the_hosts_own_strategy_options_still_work(page):
    page.select_option("#option_menu_strategy", "Brenn")
    assert page.is_visible("#tessaryRun_center_input")
    assert not page.is_visible("#varnel_container")
    page.fill("#tessaryRun_center_input", "17")
    page.click("#save_button")
    assert saved_form_data(page)["tessaryRun_center"] == "17"
