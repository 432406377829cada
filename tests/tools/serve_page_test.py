#!/usr/bin/env python3
"""The calculator page of `kplpredicted serve` in a real browser (headless chromium
through chromedriver): fill the form, read the table, check a z-score against
`calculate --json`, see a refusal shown as text, keep a screenshot.

    serve_page_test.py --cli build/bin/kplpredicted --screenshot build/serve-page.png
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

SKIP = 77  # CTest's skip code


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--screenshot", required=True)
    args = parser.parse_args()
    try:
        from selenium import webdriver
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support import expected_conditions as ready
        from selenium.webdriver.support.ui import Select, WebDriverWait
    except ImportError:
        print("skipped: python3-selenium is not installed")
        return SKIP
    browser = shutil.which("chromium")
    driver_path = shutil.which("chromedriver")
    if not browser or not driver_path:
        print("skipped: chromium and chromium-driver are not installed")
        return SKIP

    config = tempfile.mkdtemp()
    env = dict(os.environ, XDG_CONFIG_HOME=config)
    server = subprocess.Popen([args.cli, "serve", "--listen", "127.0.0.1:0"], stdout=subprocess.PIPE, text=True, env=env)
    try:
        line = server.stdout.readline().strip()
        assert line.startswith("listening on http://"), line
        url = line[len("listening on "):]

        options = webdriver.ChromeOptions()
        options.binary_location = browser
        for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=1100,1800"):
            options.add_argument(flag)
        from selenium.webdriver.chrome.service import Service
        driver = webdriver.Chrome(service=Service(executable_path=driver_path), options=options)
        try:
            wait = WebDriverWait(driver, 20)
            driver.get(url + "/")
            wait.until(lambda d: len(Select(d.find_element(By.ID, "set")).options) > 0)
            # The race is asked for only where the set's values depend on it.
            race = driver.find_element(By.ID, "race-field")
            Select(driver.find_element(By.ID, "set")).select_by_visible_text("GLI Global")
            assert not race.is_displayed(), "race shown for GLI Global"
            Select(driver.find_element(By.NAME, "sex")).select_by_value("1")
            Select(driver.find_element(By.ID, "set")).select_by_visible_text("GLI 2012")
            assert race.is_displayed(), "race hidden for GLI 2012"
            Select(driver.find_element(By.NAME, "race")).select_by_visible_text("Caucasian")
            fields = {"age": "45", "height": "175", "weight": "80", "FEV1": "2.75", "FVC": "4.10", "FEV1/FVC": "67.1"}
            for name, value in fields.items():
                driver.find_element(By.NAME, name).send_keys(value)
            driver.find_element(By.ID, "calculate").click()
            wait.until(ready.visibility_of_element_located((By.ID, "results")))
            wait.until(lambda d: d.execute_script(
                "const i = document.getElementById('report'); return i.complete && i.naturalWidth > 0"))
            row = driver.find_element(By.CSS_SELECTOR, '#values tr[data-name="FEV1"]')
            z_shown = row.find_elements(By.TAG_NAME, "td")[5].text

            visit = {"age": 45, "height": 175, "weight": 80, "predSetName": "GLI 2012", "patient": {"sex": 1, "race": 1},
                     "efforts": [{"testType": 1, "values": {"FEV1": 2.75, "FVC": 4.1, "FEV1/FVC": 67.1}}]}
            with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
                json.dump(visit, f)
            done = subprocess.run([args.cli, "calculate", f.name, "--json"], capture_output=True, text=True, env=env)
            os.unlink(f.name)
            fev1 = next(r for r in json.loads(done.stdout)["pf"] if r["name"] == "FEV1")
            assert z_shown == f"{fev1['zScore']:.2f}", (z_shown, fev1["zScore"])
            sentences = driver.find_elements(By.CSS_SELECTOR, "#interpretation li")
            assert sentences and "Obstruction" in sentences[0].text, [s.text for s in sentences]
            assert driver.find_element(By.ID, "pdf").get_attribute("href").startswith("blob:")
            driver.save_screenshot(args.screenshot)

            # A refusal is shown as the server's text (the form's own checks set aside).
            driver.execute_script("document.getElementById('visit').noValidate = true")
            age = driver.find_element(By.NAME, "age")
            age.clear()
            age.send_keys("200")
            driver.find_element(By.ID, "calculate").click()
            wait.until(ready.visibility_of_element_located((By.ID, "error")))
            message = driver.find_element(By.ID, "error").text
            assert "age" in message and "<" not in message, message
        finally:
            driver.quit()
    finally:
        server.send_signal(signal.SIGTERM)
        assert server.wait(timeout=10) == 0
        shutil.rmtree(config, ignore_errors=True)
    print("page: z-score of FEV1", z_shown, "as calculate gives; screenshot", args.screenshot)
    return 0


if __name__ == "__main__":
    sys.exit(main())
