// The web edition against the desktop viewer: time from page load to the
// first frame (the page cached, the magazine in the browser's storage)
// against the desktop viewer's start-up to its first frame, and the share of
// the browser's main thread an idle page takes (silent, and with its music). Run by bench/web.sh.
//
//   node bench/web.mjs URL NATIVE_ZANTO MAGAZINE [RUNS]
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";

const [url, nativeZanto, magazine, runsText] = process.argv.slice(2);
const runs = Number(runsText || 7);
const require = createRequire(process.env.ZANTO_NPM + "/");
const puppeteer = require("puppeteer-core");
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The desktop viewer: from its start to its first `state` line, which it
// prints once the settings screen's first frame is presented. With `display`
// in a window on that X display (as a reader starts it: the window and its
// renderer made, the frame shown), else on SDL's dummy driver (no window at
// all).
async function nativeFirstFrame(display) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "zanto-web-bench-"));
  fs.copyFileSync(magazine, path.join(work, "zanto.res"));
  fs.writeFileSync(path.join(work, "s.txt"), "state\n");
  const start = process.hrtime.bigint();
  const child = spawn(nativeZanto, ["--script", "s.txt", "setup"], {
    cwd: work,
    env: display
      ? { ...process.env, ZANTO_CONFIG_DIR: path.join(work, "config"), DISPLAY: display, SDL_AUDIODRIVER: "dummy" }
      : { ...process.env, ZANTO_CONFIG_DIR: path.join(work, "config"), SDL_VIDEODRIVER: "dummy", SDL_AUDIODRIVER: "dummy" },
  });
  const ms = await new Promise((resolve, reject) => {
    let seen = false;
    child.stdout.on("data", (chunk) => {
      if (!seen && String(chunk).includes("state ")) {
        seen = true;
        resolve(Number(process.hrtime.bigint() - start) / 1e6);
      }
    });
    child.on("exit", () => seen || reject(new Error("the desktop viewer printed no state")));
  });
  await new Promise((resolve) => child.on("close", resolve));
  fs.rmSync(work, { recursive: true, force: true });
  return ms;
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "zanto-web-profile-"));
const browser = await puppeteer.launch({
  executablePath: process.env.ZANTO_CHROMIUM || "/usr/bin/chromium",
  headless: true,
  userDataDir: profile,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});
try {
  const page = await browser.newPage();
  const firstFrame = async (query) => {
    await page.goto(url + query);
    await page.waitForFunction(() => document.body.dataset.zantoFrame == "shown", { timeout: 120000 });
    return page.evaluate(() => Module.zantoFirstFrameAt);
  };
  // A first visit fills the cache and the browser's storage.
  await firstFrame("?mode=setup");
  const web = [];
  for (let i = 0; i < runs; i++) web.push(await firstFrame("?mode=setup"));
  const desk = [], windowed = [];
  for (let i = 0; i < runs; i++) desk.push(await nativeFirstFrame(null));
  const display = process.env.ZANTO_BENCH_DISPLAY;
  if (display) {
    await nativeFirstFrame(display);  // the X server's first client pays for its start
    for (let i = 0; i < runs; i++) windowed.push(await nativeFirstFrame(display));
  }

  // The idle page, nothing moving: the main thread's busy time over ten
  // seconds, on the settings screen (silent) and on the reading screen,
  // whose music plays (headless, the browser lets it start; the module is
  // mixed on the main thread, as the page has no audio thread).
  const idleShare = async (query) => {
    await firstFrame(query);
    await new Promise((r) => setTimeout(r, 3000));
    const session = await page.target().createCDPSession();
    await session.send("Performance.enable");
    const busy = async () => (await session.send("Performance.getMetrics")).metrics.find((m) => m.name == "TaskDuration").value;
    const t0 = await busy();
    await new Promise((r) => setTimeout(r, 10000));
    const share = ((await busy()) - t0) / 10 * 100;
    const music = await page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none");
    await session.detach();
    return { share, music };
  };
  const silent = await idleShare("?mode=setup");
  const reading = await idleShare("?mode=nocover");

  const w = median(web), d = median(desk);
  const list = (values) => values.map((v) => v.toFixed(0)).join(" ");
  console.log(`first frame, web (page load, cached):            median ${w.toFixed(0)} ms of ${runs} (${list(web)})`);
  if (windowed.length) {
    const x = median(windowed);
    console.log(`first frame, desktop in an X window (Xvfb):      median ${x.toFixed(0)} ms of ${runs} (${list(windowed)})`);
    console.log(`ratio web / desktop in a window: ${(w / x).toFixed(2)} (target at most 2)`);
  }
  console.log(`first frame, desktop without a window (dummy):   median ${d.toFixed(0)} ms of ${runs} (${list(desk)})`);
  console.log(`ratio web / desktop without a window: ${(w / d).toFixed(2)}`);
  console.log(`idle page, settings screen (music: ${silent.music}): the main thread busy ${silent.share.toFixed(2)} % of 10 s (target under 2 %)`);
  console.log(`idle page, reading screen (music: ${reading.music}): the main thread busy ${reading.share.toFixed(2)} % of 10 s`);
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
