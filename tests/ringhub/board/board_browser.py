#!/usr/bin/python3
"""Drives the call board's page in headless Chromium for browser_test.cpp.

Usage: board_browser.py ADDRESS KEY
Asks the test process for RING, DROP and RESTORE on standard output (one per line) and waits
for its "OK" on standard input. Exits 0 when every step held; otherwise says which did not on
standard error and exits 1. BOARD_PICTURES=DIR keeps phone and desktop pictures in DIR.
"""

import os
import shutil
import sys
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

# Generous: a cold, busy machine. These bound a hung step; nothing here measures speed.
WAIT = 60


def ask(request):
    print(request, flush=True)
    answer = sys.stdin.readline().strip()
    if answer != "OK":
        raise RuntimeError(f"{request}: test process answered {answer!r}")


def text_of(driver, element_id):
    try:
        return driver.find_element(By.ID, element_id).text
    except Exception:  # not on this page (yet)
        return ""


def wait_for(driver, what, condition):
    try:
        WebDriverWait(driver, WAIT, poll_frequency=0.05).until(lambda d: condition(d))
    except TimeoutException:
        raise AssertionError(f"{what}: not seen within {WAIT} s; page says:\n{driver.find_element(By.TAG_NAME, 'body').text}")


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run",
                 "--disable-dev-shm-usage", f"--user-data-dir={profile}", "--window-size=390,844"):
        options.add_argument(flag)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def pictures(driver, name):
    folder = os.environ.get("BOARD_PICTURES")
    if not folder:
        return
    os.makedirs(folder, exist_ok=True)
    for label, width, height in (("phone", 390, 844), ("desktop", 1280, 900)):
        driver.set_window_size(width, height)
        # The layout follows the width before the picture is taken.
        WebDriverWait(driver, WAIT).until(lambda d: d.execute_script("return window.innerWidth") > 0)
        driver.save_screenshot(os.path.join(folder, f"board-{name}-{label}.png"))
    driver.set_window_size(390, 844)


def run(address, key):
    profile = tempfile.mkdtemp(prefix="board-chromium-")
    driver = start_browser(profile)
    try:
        # A wrong key through the page's form: refused with the Korean page, no way in.
        driver.get(address)
        wait_for(driver, "key form", lambda d: d.find_elements(By.ID, "key"))
        pictures(driver, "login")
        driver.find_element(By.ID, "key").send_keys("abcd-efgh-jkmn-pqrs")
        driver.find_element(By.ID, "enter").click()
        wait_for(driver, "wrong key refused", lambda d: "접속 키가 맞지 않습니다" in text_of(d, "message"))
        if driver.find_elements(By.ID, "ring"):
            raise AssertionError("the board showed after a wrong key")

        # The key in the address, once; the cookie keeps the browser in from then on.
        driver.get(address + "?key=" + key)
        wait_for(driver, "connected", lambda d: text_of(d, "conn") == "연결됨")
        if "key=" in driver.current_url:
            raise AssertionError(f"the key stayed in the address: {driver.current_url}")
        driver.get(address)
        wait_for(driver, "connected again with the cookie alone", lambda d: text_of(d, "conn") == "연결됨")
        wait_for(driver, "device state", lambda d: "포트가 열려 있습니다" in text_of(d, "device"))

        # A call from the box: number at once, the customer's name from the database.
        ask("RING")
        asked = time.monotonic()
        wait_for(driver, "ringing number", lambda d: text_of(d, "ring-number") == "010)5555-6666")
        wait_for(driver, "customer's name", lambda d: text_of(d, "ring-name") == "김민수")
        print(f"name shown {time.monotonic() - asked:.2f} s after the ring", file=sys.stderr)
        href = driver.find_element(By.ID, "ring-number").get_attribute("href")
        if href != "tel:01055556666":
            raise AssertionError(f"dial link {href!r}")
        if "매도.임대인" not in text_of(driver, "ring-role") or "행복공인중개사" not in text_of(driver, "ring-office"):
            raise AssertionError("role or office missing: " + text_of(driver, "ring"))

        # Unanswered, so it is a missed call, listed with its name and a dial link.
        wait_for(driver, "missed-call list",
                 lambda d: "010)5555-6666" in text_of(d, "missed") and "김민수" in text_of(d, "missed"))
        wait_for(driver, "today's calls", lambda d: "010)5555-6666" in text_of(d, "calls"))
        link = driver.find_element(By.CSS_SELECTOR, "#missed a.number").get_attribute("href")
        if link != "tel:01055556666":
            raise AssertionError(f"missed-call dial link {link!r}")
        pictures(driver, "call")

        # The server goes away: the page says so; it comes back by itself.
        ask("DROP")
        wait_for(driver, "drop shown", lambda d: text_of(d, "conn") == "연결 끊김" and "끊어졌습니다" in text_of(d, "notice"))
        pictures(driver, "dropped")
        ask("RESTORE")
        wait_for(driver, "reconnected", lambda d: text_of(d, "conn") == "연결됨" and not d.find_element(By.ID, "notice").is_displayed())
        wait_for(driver, "state again after the return", lambda d: "김민수" in text_of(d, "missed"))
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        run(sys.argv[1], sys.argv[2])
    except Exception as error:  # the test process shows this
        print(f"board_browser: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
