#!/usr/bin/python3
"""The teachers' pages in a real browser: headless Chromium driven through its WebDriver.

A class is made with the server's own commands, a child plays through the game API (a session,
saves and play signals), and then a teacher signs in, sees the class, opens the child's page,
changes the closing period, downloads the CSV and signs out, after which the pages are gone.

Exits 77 (skipped) when no browser is installed, unless CI=true, where that is a failure.
"""

import argparse
import json
import os
import shutil
import sqlite3
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

SKIP = 77
SCHOOL = "햇살 초등학교"
TEACHER_PW = "sun-teacher-pw"


def no_browser(why):
    if os.environ.get("CI") == "true":
        print(f"teacher browser test: {why}; CI needs chromium, chromium-driver and python3-selenium", file=sys.stderr)
        return 1
    print(f"teacher browser test skipped: {why} (install chromium, chromium-driver and python3-selenium)")
    return SKIP


def run(server, db, args, stdin=""):
    subprocess.run([server, *args, "--db", db], input=stdin.encode(), check=True, capture_output=True, timeout=60)


def start_serve(server, db, log):
    """`serve --tls` on loopback, as in a classroom; returns the process, its port and the authority file."""
    proc = subprocess.Popen([server, "serve", "--tls", "--listen", "127.0.0.1:0", "--db", db], stdout=subprocess.PIPE,
                            stderr=log)
    banner = []
    for raw in proc.stdout:
        banner.append(raw.decode().strip())
        if banner[-1].startswith("The game's server URL"):
            break
    listening = [line for line in banner if line.startswith("listening on ")]
    ca = [banner[i + 1] for i, line in enumerate(banner[:-1]) if line.startswith("Copy this file")]
    if not listening or not ca:
        proc.kill()
        raise RuntimeError(f"serve did not start: {banner!r}")
    return proc, int(listening[0].rsplit(":", 1)[1]), ca[0]


def spki_hash(cert_file):
    """The base64 SHA-256 of a certificate's public key, as Chromium names a key it is told to trust."""
    key = subprocess.run(["openssl", "x509", "-pubkey", "-noout", "-in", cert_file], check=True, capture_output=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=key, check=True, capture_output=True).stdout
    import base64
    import hashlib
    return base64.b64encode(hashlib.sha256(der).digest()).decode()


TLS = None  # the authority's context for the game API calls, set once serve runs


def post(base, path, fields):
    body = urllib.parse.urlencode(fields).encode()
    with urllib.request.urlopen(base + "/api/" + path, body, timeout=10, context=TLS) as res:
        return json.loads(res.read().decode())


def play_as_child(base):
    login = post(base, "game/login", {"gameNo": 13, "loginId": "kid1", "loginPw": "kid1-pw"})
    assert login["code"] == 1, login
    uuid = login["data"]["uuid"]
    info = post(base, "game/userInfo", {"gameNo": 13, "uuid": uuid})
    assert info["code"] == 1, info
    user_no = info["data"]["userNo"]
    for stage in (1, 2):
        saved = post(base, "game/prog/save", {"userNo": user_no, "gameNo": 13, "grade": 4, "stageNum": stage, "level": 0})
        assert saved["code"] == 1, saved
    record = {"blocks": [20, 50, 15, 15], "pieces": ["Chair_0", "Desk_1", "Bed_0"],
              "placed": [{"name": "Chair_0", "x": 4, "z": 4, "facing": 1}], "score": 340, "stars": {}}
    kept = post(base, "game/record/save", {"userNo": user_no, "gameNo": 13, "uuid": uuid, "revision": 0,
                                            "record": json.dumps(record)})
    assert kept["code"] == 1, kept
    assert post(base, "game/over", {"userNo": user_no, "gameNo": 13, "uuid": uuid})["code"] == 1


def add_play_history(db):
    """Earlier days of play for kid1, as the game's signals would have left them, so the chart has bars."""
    now = int(time.time())
    with sqlite3.connect(db) as con:
        (student,) = con.execute("SELECT id FROM students WHERE login = 'kid1'").fetchone()
        for days_ago, minutes in ((1, 25), (2, 40), (4, 15), (6, 30), (9, 20)):
            start = now - days_ago * 86400
            con.execute("INSERT INTO play_time(session_id, student_id, first_at, last_at) VALUES (?, ?, ?, ?)",
                        (-days_ago, student, start, start + minutes * 60))


def wait_for(condition, what, seconds=15):
    """Polls `condition` until it holds; an element that went away with the old page counts as not yet."""
    from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            value = condition()
        except (NoSuchElementException, StaleElementReferenceException):
            value = None
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True, help="the mossbrick-school-server executable")
    parser.add_argument("--screenshot", help="where to keep a screenshot of the class overview")
    parser.add_argument("--window", default="1280,900", help="the browser window's size, e.g. 820,1180 for a tablet")
    args = parser.parse_args()

    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.common.by import By
    except ImportError:
        return no_browser("python3-selenium is not installed")
    chromium = shutil.which("chromium")
    driver_path = shutil.which("chromedriver")
    if not chromium or not driver_path:
        return no_browser("chromium or chromium-driver is not installed")

    with tempfile.TemporaryDirectory(prefix="mb-browser-") as tmp:
        db = os.path.join(tmp, "school.db")
        downloads = os.path.join(tmp, "downloads")
        os.mkdir(downloads)
        run(args.server, db, ["add-school", "--name", SCHOOL])
        run(args.server, db, ["add-student", "--school", SCHOOL, "--login", "kid1", "--name", "김하늘", "--grade", "4",
                              "--number", "1"], "kid1-pw\n")
        run(args.server, db, ["add-student", "--school", SCHOOL, "--login", "kid2", "--name", "이바다", "--grade", "5",
                              "--number", "2"], "kid2-pw\n")
        run(args.server, db, ["set-guest", "--login", "guest", "--school", SCHOOL], "guest-pass-13\n")
        run(args.server, db, ["add-teacher", "--school", SCHOOL, "--login", "sun"], TEACHER_PW + "\n")
        add_play_history(db)

        with open(os.path.join(tmp, "serve.log"), "wb") as log:
            serve, port, ca_file = start_serve(args.server, db, log)
        global TLS
        TLS = ssl.create_default_context(cafile=ca_file)
        base = f"https://127.0.0.1:{port}"
        driver = None
        try:
            play_as_child(base)

            options = webdriver.ChromeOptions()
            options.binary_location = chromium
            options.add_argument("--headless=new")
            if os.geteuid() == 0:
                options.add_argument("--no-sandbox")
            options.add_argument("--window-size=" + args.window)
            options.add_argument("--disable-dev-shm-usage")
            options.add_argument("--user-data-dir=" + os.path.join(tmp, "profile"))
            # The browser trusts exactly the server's key, as a teacher's browser trusts the
            # server's own authority once it is installed there.
            options.add_argument("--ignore-certificate-errors-spki-list=" + spki_hash(db[:-3] + "-server.pem"))
            options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                                      "download.prompt_for_download": False})
            driver = webdriver.Chrome(service=Service(executable_path=driver_path), options=options)
            driver.set_page_load_timeout(20)

            # Signed out, the class page leads to the sign-in.
            driver.get(base + "/teacher/")
            assert driver.current_url == base + "/teacher/login", driver.current_url
            driver.find_element(By.ID, "login").send_keys("sun")
            driver.find_element(By.ID, "password").send_keys("wrong-password")
            driver.find_element(By.ID, "sign-in").click()
            error = wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".error"), "the refusal")
            assert "맞지 않아요" in error[0].text, driver.page_source
            driver.find_element(By.ID, "password").send_keys(TEACHER_PW)
            driver.find_element(By.ID, "sign-in").click()

            # The class, with the child who played.
            wait_for(lambda: driver.current_url == base + "/teacher/", "the class overview")
            assert SCHOOL in driver.find_element(By.TAG_NAME, "h1").text
            rows = driver.find_elements(By.CSS_SELECTOR, "#class tbody tr")
            assert len(rows) == 2, [r.text for r in rows]
            assert "김하늘" in rows[0].text and "4학년 2단계" in rows[0].text, rows[0].text
            assert len(rows[0].find_elements(By.CSS_SELECTOR, ".cell.on")) == 2
            assert "130분" in rows[0].text, rows[0].text
            assert "20 / 50 / 15 / 15" in rows[0].text and "340" in rows[0].text, rows[0].text
            # The stylesheet applies (the page needs it to be readable), and the session cookie is
            # out of the page's reach.
            header = driver.find_element(By.CSS_SELECTOR, "header.top")
            assert header.value_of_css_property("background-color") == "rgba(61, 125, 79, 1)"
            assert driver.execute_script("return document.cookie") == ""
            (cookie,) = driver.get_cookies()
            assert cookie["httpOnly"] and cookie["secure"] and cookie["sameSite"] == "Strict", cookie
            if args.screenshot:
                os.makedirs(os.path.dirname(os.path.abspath(args.screenshot)), exist_ok=True)
                driver.save_screenshot(args.screenshot)

            # One child's page: the saves and the chart of minutes per day.
            rows[0].find_element(By.LINK_TEXT, "김하늘").click()
            wait_for(lambda: "/teacher/student/" in driver.current_url, "the student's page")
            wait_for(lambda: "김하늘" in driver.find_element(By.ID, "student-name").text, "the student's name")
            bars = driver.find_elements(By.CSS_SELECTOR, "#chart rect.bar")
            assert len(bars) == 14
            # Five days of play; a session near midnight may add a sixth day.
            assert sum(1 for b in bars if float(b.get_attribute("height")) > 0) >= 5
            assert len(driver.find_elements(By.CSS_SELECTOR, "#saves tbody tr")) == 2
            if args.screenshot:
                driver.save_screenshot(os.path.join(os.path.dirname(os.path.abspath(args.screenshot)), "teacher-student.png"))
            driver.find_element(By.ID, "back").click()

            # The closing period, changed through the form.
            wait_for(lambda: driver.current_url == base + "/teacher/", "the overview again")
            driver.execute_script("document.getElementById('closing-start').value = '21:00';"
                                  "document.getElementById('closing-end').value = '07:30';")
            driver.find_element(By.ID, "closing-save").click()
            wait_for(lambda: "21:00부터 07:30까지" in driver.find_element(By.ID, "closing").text, "the new closing period")
            assert post(base, "game/userInfo", {"gameNo": 13, "uuid": post(base, "game/login", {
                "gameNo": 13, "loginId": "kid2", "loginPw": "kid2-pw"})["data"]["uuid"]})["startTime"] == "21:00"

            # The CSV download.
            driver.find_element(By.ID, "download").click()
            csv_path = os.path.join(downloads, "class.csv")
            wait_for(lambda: os.path.exists(csv_path) and os.path.getsize(csv_path) > 0, "the CSV download")
            with open(csv_path, encoding="utf-8-sig") as f:
                csv = f.read()
            assert "김하늘" in csv and "이바다" in csv, csv

            # Signing out: the pages are gone, also through the browser's back button.
            driver.find_element(By.ID, "sign-out").click()
            wait_for(lambda: driver.current_url == base + "/teacher/login", "the sign-in after signing out")
            assert driver.get_cookies() == []
            driver.back()
            driver.get(base + "/teacher/")
            assert driver.current_url == base + "/teacher/login", driver.current_url
            assert not driver.find_elements(By.ID, "class")
        finally:
            if driver:
                driver.quit()
            serve.terminate()
            serve.wait(timeout=10)
        with open(os.path.join(tmp, "serve.log"), encoding="utf-8", errors="replace") as f:
            log_text = f.read()
        for secret in (TEACHER_PW, "kid1-pw", "mb_teacher="):
            assert secret not in log_text, f"{secret!r} reached the log"
    print("teacher browser test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
