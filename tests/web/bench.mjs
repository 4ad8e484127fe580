// Frames per second of the demo in headless Chromium: the page in its benchmark mode
// (the main loop yields to the browser once a display refresh instead of waiting
// for each animation frame) is left to warm up, then its presented frames are
// counted over a measured stretch. Prints one JSON line.
//
//   node tests/web/bench.mjs BUILD_DIR [SECONDS]
import path from "node:path";
import { runPage, findChromium, serve } from "./page_driver.mjs";

const buildDir = path.resolve(process.argv[2] || "build/web");
const seconds = Number(process.argv[3] || 5);
const server = await serve(buildDir);
const url = `http://127.0.0.1:${server.address().port}/?bench`;
try {
  await runPage(findChromium(), async (browser, open) => {
    const page = await open(url, { width: 480, height: 640 });
    await new Promise(r => setTimeout(r, 2000));
    const rates = [];
    for (let i = 0; i < 5; i++) {
      const f0 = await page.frameCount();
      const t0 = performance.now();
      await new Promise(r => setTimeout(r, seconds * 1000 / 5));
      rates.push(((await page.frameCount()) - f0) * 1000 / (performance.now() - t0));
    }
    rates.sort((a, b) => a - b);
    console.log(JSON.stringify({ fps: rates[2], runs: rates }));
  });
} finally {
  server.close();
}
