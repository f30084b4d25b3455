#!/usr/bin/python3
"""A caretaker's visit to Belvane's web page in a real browser (headless
Chromium through chromedriver): log in, read the status, ring, declare a day
off and see the plan change, log out. Prints one line per step; exits 1 with
the reason at the first step that does not hold."""

import argparse
import os
import sys
import time

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as shown
from selenium.webdriver.support.ui import WebDriverWait


def say(line):
    print(line, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--url", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--expect-next", required=True)
    parser.add_argument("--day-off", required=True, help="yyyy-mm-dd, a day that broadcasts")
    parser.add_argument("--screenshots", help="folder for the manual's pictures")
    parser.add_argument("--profile", required=True, help="a folder of the browser's own")
    arguments = parser.parse_args()

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=480,1400", "--user-data-dir=" + arguments.profile,
                     "--no-first-run", "--disable-extensions"):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    wait = WebDriverWait(driver, 20)
    by_id = lambda name: driver.find_element(By.ID, name)

    def picture(name):
        if arguments.screenshots:
            driver.save_screenshot(os.path.join(arguments.screenshots, name + ".png"))

    def set_date(field, date):
        # A date field types in the browser's locale; its value is ISO.
        driver.execute_script("arguments[0].value = arguments[1];", by_id(field), date)

    def message_is(text):
        wait.until(shown.text_to_be_present_in_element((By.ID, "message"), text))

    try:
        driver.get(arguments.url)
        wait.until(shown.visibility_of_element_located((By.ID, "password")))
        say("login form shown")
        driver.set_window_size(480, 460)
        picture("WebLogin")
        driver.set_window_size(480, 1400)

        by_id("password").send_keys("not the password")
        by_id("login-form").submit()
        message_is("wrong password")
        say("wrong password refused")
        # The address now waits a second before its next try is heard.
        time.sleep(1.2)
        by_id("password").clear()
        by_id("password").send_keys(arguments.password)
        by_id("login-form").submit()
        wait.until(shown.visibility_of_element_located((By.ID, "main")))
        say("logged in")

        wait.until(shown.text_to_be_present_in_element((By.ID, "status-next"), arguments.expect_next))
        wait.until(lambda d: by_id("status-countdown").text.strip() != "")
        say("status names the next item: " + by_id("status-next").text)
        picture("WebStatus")

        wait.until(lambda d: by_id("ring-sound").get_attribute("value") != "")
        by_id("ring").click()
        say("RANG %d" % int(time.time() * 1000))
        message_is("Ringing.")
        say("ring accepted")

        set_date("plan-date", arguments.day_off)
        by_id("plan-form").submit()
        wait.until(lambda d: by_id("plan-day").text != "" and not by_id("plan-day").text.startswith("No broadcast"))
        say("plan before: " + by_id("plan-day").text)
        set_date("off-from", arguments.day_off)
        by_id("off-label").send_keys("Staff training")
        by_id("days-off-form").submit()
        message_is("Day off added.")
        set_date("plan-date", arguments.day_off)
        by_id("plan-form").submit()
        wait.until(shown.text_to_be_present_in_element((By.ID, "plan-day"), "No broadcast"))
        say("plan after: " + by_id("plan-day").text)
        wait.until(shown.text_to_be_present_in_element((By.ID, "days-off-list"), arguments.day_off))
        driver.execute_script("document.getElementById('days-off').scrollIntoView();")
        picture("WebDaysOff")

        by_id("logout").click()
        wait.until(shown.visibility_of_element_located((By.ID, "login")))
        driver.get(arguments.url)
        wait.until(shown.visibility_of_element_located((By.ID, "password")))
        say("logged out")
        return 0
    except TimeoutException:
        say("FAILED waiting; the page shows: " + driver.find_element(By.TAG_NAME, "body").text.replace("\n", " | "))
        return 1
    finally:
        driver.quit()


if __name__ == "__main__":
    sys.exit(main())
