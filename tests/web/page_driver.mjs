// Headless Chromium for the browser edition's test and benchmark: starts Chromium
// with a fresh profile and no background traffic, and opens pages of the demo with
// helpers for its canvas, taps, keys, the wheel and its frame counter.
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";

// A static file server for a build directory, on a free port of 127.0.0.1. Only
// regular files under root are served.
export function serve(root) {
  const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const file = path.join(root, path.normalize(name === "/" ? "/index.html" : name));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise(resolve => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// GRAVELUX_CHROMIUM when set, else the first of chromium, chromium-browser on PATH.
export function findChromium() {
  if (process.env.GRAVELUX_CHROMIUM) return process.env.GRAVELUX_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch {}
    }
  }
  return null;
}

// Runs body(browser, open) with Chromium started; open(url, viewport) gives a page
// of the demo once it has drawn its first frames.
export async function runPage(chromium, body) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "gravelux-chromium-"));
  const args = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    `--user-data-dir=${profile}`,
  ];
  // The sandbox needs an unprivileged user; as root Chromium refuses to start with it.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath: chromium, ignoreDefaultArgs: true, args, protocolTimeout: 120000 });
  try {
    await body(browser, (url, viewport) => openDemo(browser, url, viewport));
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

async function openDemo(browser, url, viewport) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const requests = [];
  const errors = [];
  page.on("request", r => requests.push(r.url()));
  page.on("pageerror", e => errors.push(String(e)));
  page.on("console", m => { if (m.type() === "error") errors.push(m.text()); });
  await page.goto(url);
  const frames = () => page.evaluate(() => (window.Module && Module.graveluxFrames) || 0);
  const demo = {
    requests: () => requests,
    errors: () => errors,
    title: () => page.title(),
    // Waits until the program has presented n more frames.
    frames: async n => {
      const target = (await frames()) + n;
      await page.waitForFunction(t => Module.graveluxFrames >= t, { timeout: 60000, polling: 20 }, target);
    },
    frameCount: frames,
    // The canvas as RGBA bytes, 480 x 640.
    screen: async () => {
      const data = await page.evaluate(() => {
        const c = document.getElementById("screen");
        const bytes = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
        let text = "";
        for (let i = 0; i < bytes.length; i += 0x8000) {
          text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        }
        return btoa(text);
      });
      return Buffer.from(data, "base64");
    },
    canvasSize: () => page.evaluate(() => {
      const r = document.getElementById("screen").getBoundingClientRect();
      return { width: r.width, height: r.height };
    }),
    // Device screen coordinates to the page's, through the canvas's placement.
    tap: async (x, y) => {
      const p = await devicePointOnPage(page, x, y);
      await page.mouse.click(p.x, p.y);
    },
    // A finger's tap, on a page opened with a touch screen.
    touch: async (x, y) => {
      const p = await devicePointOnPage(page, x, y);
      await page.touchscreen.tap(p.x, p.y);
    },
    key: name => page.keyboard.press(name),
    front: () => page.bringToFront(),
    // Waits until the page says that the program has ended.
    ended: () => page.waitForFunction(
      () => document.getElementById("status").textContent.includes("ended"), { timeout: 60000 }),
    wheel: async (x, y, deltaY) => {
      const p = await devicePointOnPage(page, x, y);
      await page.mouse.move(p.x, p.y);
      await page.mouse.wheel({ deltaY });
    },
  };
  await demo.frames(20);
  return demo;
}

function devicePointOnPage(page, x, y) {
  return page.evaluate((x, y) => {
    const r = document.getElementById("screen").getBoundingClientRect();
    return { x: r.left + (x + 0.5) * r.width / 480, y: r.top + (y + 0.5) * r.height / 640 };
  }, x, y);
}
