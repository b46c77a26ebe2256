// Pictures of a page: node screenshot.mjs PAGE OUTPUT_DIR writes OUTPUT_DIR/page-WIDTH-THEME.png
// for 360 and 1,280 px wide, dark and light, and of each chart of the page shown at that width
// OUTPUT_DIR/chart-N-WIDTH-THEME.png (N from 1, in the page's order).
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { default: puppeteer } = await import(
  pathToFileURL(
    path.join(here, '..', 'tools', 'node_modules', 'puppeteer-core', 'lib', 'puppeteer', 'puppeteer-core.js'),
  ).href
);
const [file, out] = process.argv.slice(2);
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
try {
  const page = await browser.newPage();
  for (const width of [360, 1280]) {
    for (const theme of ['dark', 'light']) {
      await page.setViewport({ width, height: 800 });
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: theme }]);
      await page.goto(pathToFileURL(path.resolve(file)).href);
      const picture = path.join(out, `page-${width}-${theme}.png`);
      await page.screenshot({ path: picture, fullPage: true });
      console.log(picture);
      // The charts shown at this width (the damage chart has one for a narrow screen).
      const charts = [];
      for (const chart of await page.$$('figure.c-fig')) {
        const box = await chart.boundingBox();
        if (box) charts.push(box);
      }
      for (const [i, box] of charts.entries()) {
        const shot = path.join(out, `chart-${i + 1}-${width}-${theme}.png`);
        // With a little of the page around it.
        const x = Math.max(0, box.x - 8);
        const y = Math.max(0, box.y - 8);
        await page.screenshot({
          path: shot,
          clip: { x, y, width: Math.min(width - x, box.width + 16), height: box.height + 16 },
          captureBeyondViewport: true,
        });
        console.log(shot);
      }
    }
  }
} finally {
  await browser.close();
}
