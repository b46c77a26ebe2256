// The pages in a browser: Debian's chromium, headless, driven by puppeteer-core. For every page of
// the manifest (page, capture, fixture, options; tab-separated):
// - axe-core finds no violation, in the dark and in the light theme (a page in the classic
//   palette keeps the classic colours, some of which are too dark on black by design: there the
//   colour contrast rule is left out, and the page must stay dark in both);
// - the log's text (innerText), and the text of a selection of the whole log, is the capture's
//   decoded lines joined by newlines;
// - 360 px wide, the page does not scroll sideways;
// - "combat only" leaves exactly the combat lines shown, "hide chat" hides exactly the chat
//   lines, and the lines shown follow each other without gaps.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { captureLines } from './decode.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const tools = path.join(here, '..', 'tools', 'node_modules');
const { default: puppeteer } = await import(
  pathToFileURL(path.join(tools, 'puppeteer-core', 'lib', 'puppeteer', 'puppeteer-core.js')).href
);
const axeSource = fs.readFileSync(path.join(tools, 'axe-core', 'axe.min.js'), 'utf8');
const expected = JSON.parse(fs.readFileSync(path.join(here, 'expect.json'), 'utf8'));

const manifest = fs
  .readFileSync(process.argv[2], 'utf8')
  .split('\n')
  .filter(Boolean)
  .map((line) => {
    const [page, capture, fixture, options] = line.split('\t');
    return { page, capture, fixture, options };
  });

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
let passed = 0;
let failed = 0;
const failures = [];

function check(name, ok, detail) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    failures.push(`FAIL ${name}${detail ? `: ${detail}` : ''}`);
  }
}

// The ids of the lines shown and whether each follows the one before without a gap.
async function shownLines(page) {
  return page.evaluate(() => {
    const shown = [...document.querySelectorAll('.log [id^=L]')].filter(
      (e) => e.getClientRects().length > 0,
    );
    const gaps = [];
    for (let i = 1; i < shown.length; ++i) {
      const before = shown[i - 1].getBoundingClientRect();
      const now = shown[i].getBoundingClientRect();
      if (Math.abs(now.top - before.bottom) > 1) gaps.push(`${shown[i - 1].id}-${shown[i].id}`);
    }
    return { ids: shown.map((e) => Number(e.id.slice(1))), gaps };
  });
}

try {
  for (const { page: file, capture, fixture, options } of manifest) {
    // The fixtures of expect.json, whose kinds were read off their captures (the Nu HTML checker
    // looks at every fixture's page).
    if (!expected[fixture]) continue;
    const name = `${fixture} [${options}]`;
    const classic = options.includes('--palette classic');
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 900 });
    await page.goto(pathToFileURL(file).href);

    for (const scheme of ['dark', 'light']) {
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      await page.addScriptTag({ content: axeSource });
      const result = await page.evaluate(
        (skip) => axe.run(document, skip ? { rules: { 'color-contrast': { enabled: false } } } : {}),
        classic,
      );
      const violations = result.violations.map(
        (v) => `${v.id} (${v.nodes.length}): ${v.nodes[0].html.slice(0, 120)}`,
      );
      check(`${name} axe ${scheme}`, violations.length === 0, violations.join('; '));
      if (classic) {
        const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
        check(`${name} classic stays dark in ${scheme}`, background === 'rgb(0, 0, 0)', background);
      }
    }
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);

    const want = captureLines(fs.readFileSync(capture)).join('\n');
    const text = await page.evaluate(() => document.querySelector('.log').innerText);
    let at = 0;
    while (at < want.length && want[at] === text[at]) ++at;
    check(
      `${name} log text`,
      text === want,
      `differs at ${at}: page ${JSON.stringify(text.slice(at, at + 40))}, capture ${JSON.stringify(want.slice(at, at + 40))}`,
    );

    // What selecting the whole log and copying it gives.
    const selected = await page.evaluate(() => {
      const range = document.createRange();
      range.selectNodeContents(document.querySelector('.log'));
      const selection = getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
      const copied = selection.toString();
      selection.removeAllRanges();
      return copied;
    });
    check(`${name} selected text`, selected === want, 'differs from the capture');

    await page.setViewport({ width: 360, height: 800 });
    const widths = await page.evaluate(() => [
      document.documentElement.scrollWidth,
      document.documentElement.clientWidth,
    ]);
    check(`${name} 360 px wide`, widths[0] === widths[1], `scroll width ${widths[0]}, client width ${widths[1]}`);
    await page.setViewport({ width: 1280, height: 900 });

    const lines = captureLines(fs.readFileSync(capture)).length;
    const all = await shownLines(page);
    check(`${name} every line shown`, all.ids.length === lines, `${all.ids.length} of ${lines}`);
    const kinds = expected[fixture];
    {
      await page.click('#fc');
      const combat = await shownLines(page);
      check(
        `${name} combat only`,
        JSON.stringify(combat.ids) === JSON.stringify(kinds.combat),
        `shown ${combat.ids}, combat lines ${kinds.combat}`,
      );
      check(`${name} combat only leaves no gaps`, combat.gaps.length === 0, combat.gaps.join(' '));
      await page.click('#fc');
      await page.click('#fh');
      const chat = await shownLines(page);
      const rest = all.ids.filter((n) => !kinds.chat.includes(n));
      check(
        `${name} hide chat`,
        JSON.stringify(chat.ids) === JSON.stringify(rest),
        `shown ${chat.ids}, expected ${rest}`,
      );
      check(`${name} hide chat leaves no gaps`, chat.gaps.length === 0, chat.gaps.join(' '));
    }
    await page.close();
  }
} finally {
  await browser.close();
}
for (const f of failures) console.log(f);
console.log(`browser: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
