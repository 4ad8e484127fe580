// The browser edition in headless Chromium: serves a browser build from this
// process, opens it, and checks on the canvas's pixels that the demo draws the
// textured teapot and cube, shows its frame-rate line, answers a tap on its "Menu"
// soft key and a tap on a texture set with another picture, shows About's yellow
// lines, answers the wheel, ends on Exit, scales the screen up in whole steps, runs a second tab as a second device,
// and fetches nothing from outside the page's own origin.
//
//   node tests/web/page_test.mjs BUILD_DIR [DESKTOP_SCREEN]
//
// With DESKTOP_SCREEN (the desktop_screen program) the started page must also show
// the desktop's screen pixel for pixel, but for the taskbar clock and the frame-rate
// line, whose values depend on when they are looked at.
//
// Chromium is GRAVELUX_CHROMIUM when set, else chromium (or chromium-browser) on PATH.
// Exits 77 (skipped) when BUILD_DIR holds no browser build.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { runPage, findChromium, serve } from "./page_driver.mjs";

const buildDir = path.resolve(process.argv[2] || "build/web");
if (!fs.existsSync(path.join(buildDir, "gravelux.wasm"))) {
  console.log(`page test: no browser build in ${buildDir}; skipped`);
  process.exit(77);
}

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failures++;
}

// Screen geometry of the device: the taskbar above, the soft-key bar below, the 3D
// view between them (480 x 536, overlay units 480 x 436).
const kViewTop = 52;
const overlayY = units => kViewTop + Math.floor(units * 536 / 436);
const kBackground = [16, 0, 82];  // the clear colour as the 16-bit back buffer shows it

function pixel(screen, x, y) {
  const i = 4 * (y * 480 + x);
  return [screen[i], screen[i + 1], screen[i + 2]];
}
function near(a, b, tolerance) {
  return a.every((v, i) => Math.abs(v - b[i]) <= tolerance);
}
// Statistics of a box: pixels unlike the background, distinct colours, mean colour.
function boxStats(screen, x0, y0, x1, y1) {
  let covered = 0;
  const colours = new Set();
  const sum = [0, 0, 0];
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      const p = pixel(screen, x, y);
      if (!near(p, kBackground, 6)) covered++;
      colours.add(p.join(","));
      p.forEach((v, i) => (sum[i] += v));
    }
  }
  const n = (x1 - x0) * (y1 - y0);
  return { covered: covered / n, coveredPixels: covered, colours: colours.size,
           mean: sum.map(v => v / n) };
}
// Bright text pixels (red and green above 0xC0) in a box, with one of them.
function brightIn(screen, x0, y0, x1, y1) {
  let count = 0;
  let sample = null;
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      const p = pixel(screen, x, y);
      if (p[0] > 0xc0 && p[1] > 0xc0) {
        count++;
        sample = p;
      }
    }
  }
  return { count, sample };
}

// The teapot stands left, the cube right, both near the middle of the view.
const kTeapotBox = [60, 250, 200, 320];
const kCubeBox = [300, 270, 410, 370];

const server = await serve(buildDir);
const origin = `http://127.0.0.1:${server.address().port}`;
const chromium = findChromium();
if (!chromium) {
  console.log("page test: no chromium (set GRAVELUX_CHROMIUM or put chromium on PATH)");
  process.exit(1);
}

try {
  await runPage(chromium, async (browser, open) => {
    const page = await open(`${origin}/`, { width: 480, height: 640 });

    let screen = await page.screen();
    if (process.argv[3]) {
      const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "gravelux-desktop-")), "screen.rgb");
      execFileSync(process.argv[3], [file], { stdio: "inherit" });
      const desktop = fs.readFileSync(file);
      fs.rmSync(path.dirname(file), { recursive: true, force: true });
      const changing = (x, y) => (y < kViewTop && x >= 380) || (y >= kViewTop && y < 110 && x < 340);
      let differing = 0;
      for (let y = 0; y < 640; y++) {
        for (let x = 0; x < 480; x++) {
          const i = y * 480 + x;
          if (changing(x, y)) continue;
          if (desktop[3 * i] != screen[4 * i] || desktop[3 * i + 1] != screen[4 * i + 1] ||
              desktop[3 * i + 2] != screen[4 * i + 2]) differing++;
        }
      }
      check(differing == 0, `the page shows the desktop's screen pixel for pixel (${differing} pixels differ)`);
    }
    const teapot = boxStats(screen, ...kTeapotBox);
    const cube = boxStats(screen, ...kCubeBox);
    check(teapot.covered > 0.3 && teapot.colours > 40,
          `the teapot is drawn, textured (${(teapot.covered * 100).toFixed(0)}% covered, ${teapot.colours} colours)`);
    check(cube.covered > 0.8 && cube.colours > 40,
          `the cube is drawn, textured (${(cube.covered * 100).toFixed(0)}% covered, ${cube.colours} colours)`);
    check(near(pixel(screen, 470, 570), kBackground, 6), "the background is the clear colour");
    const fps = brightIn(screen, 8, overlayY(8), 170, overlayY(40));
    check(fps.count > 20 && fps.sample[2] > 0xc0, `the frame-rate line is shown in white (${fps.count} pixels)`);
    check(brightIn(screen, 2, overlayY(64), 340, overlayY(112)).count == 0, "no About lines at first");
    check((await page.title()) == "gravelux v1.00", "the page's title is the window's");

    // A tap on the "Menu" soft key opens its pop-up above the bar on the right.
    await page.tap(360, 614);
    await page.frames(3);
    screen = await page.screen();
    const popup = boxStats(screen, 330, 330, 470, 570);
    check(popup.mean.every(v => v > 200), "a tap on Menu opens its pop-up");

    // Its items: CameraReset, a separator, Texture0..Texture3; Texture2 is the rocks.
    await page.tap(380, 450);
    await page.frames(5);
    screen = await page.screen();
    check(boxStats(screen, 330, 330, 470, 570).mean.some(v => v < 150), "the pop-up closes on the tap");
    const rocks = boxStats(screen, ...kCubeBox);
    const shift = rocks.mean.reduce((s, v, i) => s + Math.abs(v - cube.mean[i]), 0);
    check(rocks.covered > 0.8 && shift > 30,
          `a tap on a texture set changes the picture (mean colour moved by ${shift.toFixed(0)})`);

    // About, from the keys: F1 opens the left pop-up, Down highlights its first item,
    // Enter takes it.
    for (const key of ["F1", "ArrowDown", "Enter"]) {
      await page.key(key);
      await page.frames(3);
    }
    await page.frames(5);
    screen = await page.screen();
    const about = brightIn(screen, 2, overlayY(64), 340, overlayY(112));
    check(about.count > 50 && about.sample[2] < 0x80, `About shows its yellow lines (${about.count} pixels)`);
    check(brightIn(screen, 2, overlayY(128), 440, overlayY(192)).count > 50, "and the line below them");

    // The wheel reaches the program's camera: three notches away from the user bring
    // the still meshes nearer, so they cover more of the view.
    const before = boxStats(screen, 0, 110, 480, 588).coveredPixels;
    for (let i = 0; i < 3; i++) await page.wheel(240, 320, -100);
    await page.frames(5);
    const after = boxStats(await page.screen(), 0, 110, 480, 588).coveredPixels;
    check(after > before + 1000, `the wheel zooms in (meshes cover ${before} pixels, then ${after})`);

    // A second tab on a large screen: a device of its own, scaled up in whole steps.
    const second = await open(`${origin}/`, { width: 1100, height: 1400, hasTouch: true });
    const size = await second.canvasSize();
    check(size.width == 960 && size.height == 1280, `a large page shows the screen twice its size (${size.width}x${size.height})`);
    const secondScreen = await second.screen();
    check(boxStats(secondScreen, ...kCubeBox).covered > 0.8, "the second tab draws its own demo");
    check(brightIn(secondScreen, 2, overlayY(64), 340, overlayY(112)).count == 0,
          "the second tab is a second device (its About is not shown)");
    // A finger is the stylus too, on the screen scaled up.
    await second.touch(360, 614);
    await second.frames(3);
    check(boxStats(await second.screen(), 330, 330, 470, 570).mean.every(v => v > 200),
          "a finger's tap on Menu opens its pop-up on the scaled screen");

    // Exit, from the keys: the program ends, the screen goes dark and the page says so.
    // (The first tab, behind the second, waits for its next frame until it is shown.)
    await page.front();
    for (const key of ["F1", "ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown", "Enter"]) {
      await page.key(key);
      await new Promise(resolve => setTimeout(resolve, 100));
    }
    await page.ended();
    const dark = boxStats(await page.screen(), 0, 0, 480, 640).mean;
    check(dark.every(v => v == 0), "Exit ends the program and darkens the screen");

    const foreign = page.requests().concat(second.requests()).filter(
      url => !url.startsWith(origin + "/") && !url.startsWith("data:") && !url.startsWith("blob:"));
    check(foreign.length == 0, `nothing is fetched from outside the page's origin ${foreign.join(" ")}`);
    const errors = page.errors().concat(second.errors());
    check(errors.length == 0, `no errors on the pages ${errors.join(" | ")}`);
  });
} finally {
  server.close();
}
console.log(failures ? `page test: ${failures} checks failed` : "page test: all checks passed");
process.exit(failures ? 1 : 0);
