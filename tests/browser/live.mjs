// The page of a followed capture in a browser that shows it from the disk: the test runs
// tavrix2html --follow --format page, appends to the capture, and waits (with a bound) for the
// new lines to show, without reloading the page itself:
// - a reader at the end (where the page opens) stays at the end;
// - a reader who scrolled up keeps the place;
// - the time from the append to the line shown is printed, and must stay within a bound.
//
//   node live.mjs PROGRAM WORK
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const [program, work] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const tools = path.join(here, '..', 'tools', 'node_modules');
const { default: puppeteer } = await import(
  pathToFileURL(path.join(tools, 'puppeteer-core', 'lib', 'puppeteer', 'puppeteer-core.js')).href
);

// How long a new line may take to show: the follower's second and the page's two, with room for a
// slow or loaded machine (the figures of record are bench/follow's). The figure printed is what it
// took.
const kBound = 15000;
let failed = 0;
function check(name, ok, detail = '') {
  if (!ok) {
    ++failed;
    console.log(`FAIL ${name}${detail ? `: ${detail}` : ''}`);
  }
}

fs.mkdirSync(path.join(work, 'rules'));
fs.writeFileSync(path.join(work, 'rules', 'data.txt'), 'hit={source} hits {target} for\r\nplayer=Bob\r\n');
const capture = path.join(work, 'fight.txt');
let lines = '';
for (let i = 1; i <= 400; ++i) lines += `Bob hits the orc for ${i} damage!\r\n`;
fs.writeFileSync(capture, lines);
const follower = spawn(program, ['--rules', path.join(work, 'rules'), '--format', 'page', '--follow', capture], {
  stdio: ['ignore', 'ignore', 'inherit'],
});
const document = path.join(work, 'fight.html');

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
try {
  const started = Date.now();
  while (!fs.existsSync(document)) {
    if (Date.now() - started > 20000) throw new Error('no document after 20 s');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 600 });
  await page.goto(pathToFileURL(document).href);
  // The page reloads itself every 2 s: what is asked of it while it does is asked again of the
  // page that takes its place.
  async function evaluate(fn, ...args) {
    for (let tries = 0; ; ++tries) {
      try {
        return await page.evaluate(fn, ...args);
      } catch (error) {
        if (tries >= 20 || !/context was destroyed|Cannot find context|detached/i.test(error.message)) throw error;
        await page.waitForFunction(() => document.readyState === 'complete', { timeout: 10000 });
      }
    }
  }
  const place = () =>
    evaluate(() => {
      const box = document.scrollingElement;
      return { top: box.scrollTop, end: box.scrollTop + innerHeight >= box.scrollHeight - 4 };
    });
  // Appends a line and waits for it to show; what it took, in milliseconds.
  async function shows(text) {
    const at = Date.now();
    fs.appendFileSync(capture, `${text}\r\n`);
    await page.waitForFunction((t) => document.body && document.body.innerText.includes(t), {
      timeout: kBound + 10000,
      polling: 50,
    }, text);
    // The place is put back once the page has loaded.
    await page.waitForFunction(() => document.readyState === 'complete', { timeout: 10000 });
    return Date.now() - at;
  }

  check('the page opens at the end', (await place()).end);
  const first = await shows('Bob hits the orc for 1001 damage!');
  check('a new line shows without reloading', first <= kBound, `${first} ms`);
  check('at the end, the reader stays at the end', (await place()).end, JSON.stringify(await place()));

  await evaluate(() => window.scrollTo(0, 900));
  const before = await place();
  const second = await shows('Bob hits the orc for 1002 damage!');
  check('another new line shows', second <= kBound, `${second} ms`);
  const after = await place();
  check('scrolled up, the reader keeps the place', !after.end && Math.abs(after.top - before.top) <= 1,
    `${JSON.stringify(before)} then ${JSON.stringify(after)}`);
  console.log(`live page: new lines shown ${first} ms and ${second} ms after they were written`);
} finally {
  await browser.close();
  follower.kill('SIGTERM');
  await new Promise((resolve) => follower.once('exit', resolve));
}
console.log(`live page: ${failed === 0 ? 'passed' : `${failed} failed`}`);
process.exit(failed === 0 ? 0 : 1);
