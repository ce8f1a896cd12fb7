// The web edition in a real browser: Debian's chromium, headless, driven by
// puppeteer-core over its DevTools protocol, against the page served on
// 127.0.0.1 (scripts/web-test sets everything up and runs this).
//
//   node tests/web/tour.mjs URL NATIVE_SHOTS_DIR
//
// Environment: ZANTO_NPM (the folder puppeteer-core was installed into),
// ZANTO_CHROMIUM (the browser), ZANTO_PROFILE (a new, empty profile folder).
//
// 1. The settings screen, run by a script in the page, writes the settings
//    (the browser's storage keeps them).
// 2. The tour, in a new page load: it starts only when the settings
//    survived. Its shots equal the desktop viewer's shots of the same script
//    pixel for pixel; the search dialog, drawn by ImGui, within a small
//    tolerance.
// 3. A page closed while the viewer runs keeps the article read in it; a
//    swipe on a touch screen scrolls the article.
// 4. Bad input: no answer, a missing file, a file that is not a magazine, a
//    magazine that fails its checksum: each gives a clear message on the page,
//    which tells the two last apart.
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";

const [url, nativeDir] = process.argv.slice(2);
const require = createRequire(path.join(process.env.ZANTO_NPM, "package.json"));
const puppeteer = require("puppeteer-core");

let passed = 0, failed = 0;
function check(name, ok, detail) {
  if (ok) { passed++; console.log(`ok    ${name}`); }
  else { failed++; console.log(`FAIL  ${name}${detail ? ": " + detail : ""}`); }
}

// The tolerance for shots that hold the search dialog, drawn by ImGui with
// floating-point geometry: an outline that lands on a pixel boundary may be
// drawn one pixel over in WebAssembly, and such a line differs wholly, so
// only the share of differing pixels is bounded, not their size.
const DIALOG_SHOTS = new Set(["6-search.png"]);
const DIALOG_MAX_PIXELS = 0.01;  // share of the frame's pixels that may differ

const browser = await puppeteer.launch({
  executablePath: process.env.ZANTO_CHROMIUM || "/usr/bin/chromium",
  headless: true,
  userDataDir: process.env.ZANTO_PROFILE,
  args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--autoplay-policy=user-gesture-required"],
});

// Opens the page with `query`, waits until the run has ended (or failed to
// start), and returns what the page holds: the program's output, its exit
// status, the shots (base64) and the notice's text.
async function runPage(query, what) {
  const page = await browser.newPage();
  await page.goto(url + query);
  try {
    await page.waitForFunction(() => ["ended", "failed"].includes(document.body.dataset.zanto), { timeout: 180000 });
  } catch (error) {
    check(`${what}: the page finishes`, false, String(error));
  }
  const result = await page.evaluate(() => {
    const base64 = (bytes) => {
      let text = "";
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(text);
    };
    const shots = {};
    for (const [name, bytes] of Object.entries(Module.zantoShots || {})) shots[name] = base64(bytes);
    let settings = null;
    try { settings = Module.FS.readFile("/zanto/config/settings.ini", { encoding: "utf8" }); } catch (e) {}
    return {
      state: document.body.dataset.zanto,
      output: Module.zantoOutput,
      status: Module.zantoExitStatus,
      shots,
      settings,
      notice: document.getElementById("notice").innerText,
    };
  });
  result.page = page;
  return result;
}

// Decodes two PNG files in the page and compares their pixels.
async function comparePixels(page, a, b) {
  return page.evaluate(async (a, b) => {
    const decode = async (data) => {
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }), { colorSpaceConversion: "none" });
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext("2d");
      context.drawImage(bitmap, 0, 0);
      return { width: bitmap.width, height: bitmap.height, pixels: context.getImageData(0, 0, bitmap.width, bitmap.height).data };
    };
    const x = await decode(a), y = await decode(b);
    if (x.width != y.width || x.height != y.height) return { sizeDiffers: true, differing: -1, step: -1 };
    let differing = 0, step = 0;
    for (let i = 0; i < x.pixels.length; i += 4) {
      let d = 0;
      for (let c = 0; c < 3; c++) d = Math.max(d, Math.abs(x.pixels[i + c] - y.pixels[i + c]));
      if (d) { differing++; step = Math.max(step, d); }
    }
    return { sizeDiffers: false, differing, step, total: x.width * x.height };
  }, a, b);
}

try {
  // 1. The settings screen writes the settings.
  const setup = await runPage("?mode=setup&script=test/setup.txt", "settings");
  check("settings: the run ends without errors", setup.state == "ended" && setup.status === 0,
        `state ${setup.state}, status ${setup.status}, output ${setup.output.join(" | ")}`);
  check("settings: the settings file is written", setup.settings && setup.settings.includes("samplerate=nosound"),
        String(setup.settings));
  await setup.page.close();

  // 2. The tour, after a reload: the settings are still there.
  const tour = await runPage("?script=test/tour.txt", "tour");
  check("tour: the run ends without errors", tour.state == "ended" && tour.status === 0,
        `state ${tour.state}, status ${tour.status}, output ${tour.output.join(" | ")}`);
  check("tour: the settings survived the reload", tour.settings && tour.settings.includes("panel=panel.sdl"),
        String(tour.settings));
  const names = fs.readdirSync(nativeDir).filter((n) => n.endsWith(".png")).sort();
  check("tour: the desktop viewer made its shots", names.length > 0, nativeDir);
  for (const name of names) {
    const web = tour.shots[name];
    if (!web) { check(`tour: ${name}`, false, "the page made no such shot"); continue; }
    const native = fs.readFileSync(path.join(nativeDir, name)).toString("base64");
    if (web == native) { check(`tour: ${name} equals the desktop's`, true); continue; }
    const d = await comparePixels(tour.page, web, native);
    fs.writeFileSync(path.join(nativeDir, "..", "web-" + name), Buffer.from(web, "base64"));
    if (DIALOG_SHOTS.has(name))
      check(`tour: ${name} matches the desktop's within the dialog's tolerance`,
            !d.sizeDiffers && d.differing <= d.total * DIALOG_MAX_PIXELS,
            JSON.stringify(d));
    else
      check(`tour: ${name} equals the desktop's pixel for pixel`, !d.sizeDiffers && d.differing == 0, JSON.stringify(d));
  }
  const readHistory = (page) => page.evaluate(() => {
    try { return Module.FS.readFile("/zanto/history.log", { encoding: "utf8" }); } catch (e) { return ""; }
  });
  const tourHistory = await readHistory(tour.page);
  const nativeState = fs.readFileSync(path.join(nativeDir, "state.txt"), "utf8").trim().split("\n");
  const webState = tour.output.filter((line) => line.startsWith("state ") || line.startsWith("item "));
  check("tour: the state lines equal the desktop's", JSON.stringify(webState) == JSON.stringify(nativeState),
        `web ${JSON.stringify(webState)} desktop ${JSON.stringify(nativeState)}`);
  await tour.page.close();

  // 3. A page closed while the viewer runs (no end, no shutdown): the
  //    article read just before is kept in the browser's storage. The
  //    reader walks to the contents' third link, which the tour did not read.
  const lines = (text) => text.split(/\r?\n/).filter((l) => l);
  const reader = await browser.newPage();
  await reader.setViewport({ width: 1000, height: 760, hasTouch: true });
  await reader.goto(url + "?mode=nocover");
  await reader.waitForFunction(() => document.body.dataset.zantoFrame == "shown", { timeout: 120000 });
  for (const key of ["ArrowDown", "ArrowDown", "Enter"]) {
    await reader.keyboard.press(key);
    await new Promise((r) => setTimeout(r, 300));
  }
  const read = await readHistory(reader);
  const fresh = lines(read).filter((l) => !lines(tourHistory).includes(l));
  check("a page closed while reading: the article is in history.log at once", fresh.length > 0,
        `tour ${JSON.stringify(lines(tourHistory))}, now ${JSON.stringify(lines(read))}`);
  // A finger swiped up the article scrolls it, as on a phone.
  const canvas = () => reader.evaluate(() => document.querySelector("canvas").toDataURL());
  const box = await (await reader.$("canvas")).boundingBox();
  const before = await canvas();
  const x = box.x + box.width / 2;
  await reader.touchscreen.touchStart(x, box.y + box.height * 0.7);
  for (let k = 1; k <= 8; k++) await reader.touchscreen.touchMove(x, box.y + box.height * (0.7 - 0.05 * k));
  await reader.touchscreen.touchEnd();
  await new Promise((r) => setTimeout(r, 500));
  check("touch: a swipe up the article scrolls it", (await canvas()) != before);
  await new Promise((r) => setTimeout(r, 1000));  // the browser's storage takes the article read
  await reader.close();
  const again = await browser.newPage();
  await again.goto(url + "?mode=nocover");
  await again.waitForFunction(() => ["running", "ended", "failed"].includes(document.body.dataset.zanto), { timeout: 120000 });
  const kept = lines(await readHistory(again));
  check("a page closed while reading: the article read survives the reload",
        fresh.length > 0 && fresh.every((l) => kept.includes(l)), `kept ${JSON.stringify(kept)}`);
  await again.close();

  // 4. Bad input: a clear message on the page, never a blank one.
  const bad = [
    ["no answer", "?magazine=" + encodeURIComponent("http://127.0.0.1:9/zanto.res"), /could not be loaded from .*no answer/],
    ["a missing file", "?magazine=test/missing.res", /could not be loaded from .*404/],
    ["not a magazine", "?magazine=test/not-a-magazine.res", /it is not a magazine archive/],
    ["a failed checksum", "?magazine=test/bad-checksum.res", /a damaged one \(it fails its checksum/],
  ];
  for (const [what, query, expected] of bad) {
    const r = await runPage(query, what);
    check(`bad input, ${what}: the page says so`, expected.test(r.notice), JSON.stringify(r.notice));
    await r.page.close();
  }
} finally {
  await browser.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
