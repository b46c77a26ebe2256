// The pages in a browser: Debian's chromium, headless, driven by puppeteer-core. For every page of
// the manifest (page, capture, fixture, options; tab-separated):
// - axe-core finds no violation, in the dark and in the light theme, 1,280 and 360 px wide (a
//   page in the classic palette keeps the classic colours, some of which are too dark on black by
//   design: there the colour contrast rule is left out, and the page must stay dark in both);
// - at both widths and in both themes nothing scrolls sideways (the page, the damage summary, any
//   table; only the log of the terminal font keeps its columns in a box of its own), the summary
//   of the session starts in the first screen, and (in the readable palette) any two colours of
//   the log's lines, and any two series of a chart, differ by a CIEDE2000 of 10 or more, each
//   with a contrast of 4.5:1 or more against the page;
// - the log's text (innerText), and the text of a selection of the whole log, is the capture's
//   decoded lines joined by newlines;
// - "combat only" leaves exactly the combat lines shown, "hide chat" hides exactly the chat
//   lines, and the lines shown follow each other without gaps; the cells of the game's screens
//   that take no room on a narrow screen hold blanks alone;
// - 360 px wide, each bar of the damage chart and the lowest point of the hit points are a link
//   24 px wide or more;
// - the title and the description name the session, for a link posted elsewhere;
// - printed, the page leaves out what is there to click and takes the light theme;
// and of the page of each fixture without options: a link to a range of lines (#L11-L13) marks
// those lines and scrolls to them; the line under the pointer offers its link, which copies it;
// without its script the page shows the line's number on hover and is the same text.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { captureLines } from './decode.mjs';
import { contrast, deltaE2000, parseRgb } from './colour.mjs';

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

    const mono = options.includes('--terminal-font');
    for (const width of [1280, 360]) {
      await page.setViewport({ width, height: width === 1280 ? 900 : 800 });
      for (const scheme of ['dark', 'light']) {
        const at = `${name} ${width} px ${scheme}`;
        await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
        await page.addScriptTag({ content: axeSource });
        const result = await page.evaluate(
          (skip) => axe.run(document, skip ? { rules: { 'color-contrast': { enabled: false } } } : {}),
          classic,
        );
        const violations = result.violations.map(
          (v) => `${v.id} (${v.nodes.length}): ${v.nodes[0].html.slice(0, 120)}`,
        );
        check(`${at} axe`, violations.length === 0, violations.join('; '));
        if (classic) {
          const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
          check(`${at} classic stays dark`, background === 'rgb(0, 0, 0)', background);
        }
        const layout = await page.evaluate((monoLog) => {
          const root = document.documentElement;
          const sideways = [...document.querySelectorAll('body *')]
            .filter((e) => !(monoLog && e.classList.contains('log')))
            .filter((e) => e.scrollWidth > e.clientWidth + 1 && /auto|scroll/.test(getComputedStyle(e).overflowX))
            .map((e) => `${e.tagName.toLowerCase()}.${e.className} ${e.scrollWidth}/${e.clientWidth}`);
          if (root.scrollWidth > root.clientWidth) sideways.push(`page ${root.scrollWidth}/${root.clientWidth}`);
          const summary = document.getElementById('summary');
          const top = summary ? summary.getBoundingClientRect().top : null;
          const colours = (selector) => [
            ...new Set([...document.querySelectorAll(selector)].map((e) => getComputedStyle(e).color)),
          ];
          return {
            sideways,
            summaryTop: top,
            height: innerHeight,
            background: getComputedStyle(document.body).backgroundColor,
            log: colours('.log, .log [class], .log span'),
            series: colours('.c-wid .c-bars path, .c-hp, .c-ma'),
          };
        }, mono);
        check(`${at} nothing scrolls sideways`, layout.sideways.length === 0, layout.sideways.join('; '));
        if (layout.summaryTop !== null) {
          check(`${at} the summary in the first screen`, layout.summaryTop >= 0 && layout.summaryTop < layout.height / 2,
            `at ${layout.summaryTop} of ${layout.height}`);
        }
        if (!classic) {
          const background = parseRgb(layout.background);
          for (const [what, list] of [['log colours', layout.log], ['chart series', layout.series]]) {
            const bad = [];
            for (const [i, a] of list.entries()) {
              const ratio = contrast(parseRgb(a), background);
              if (ratio < 4.5) bad.push(`${a} has ${ratio.toFixed(2)}:1`);
              for (const b of list.slice(i + 1)) {
                const d = deltaE2000(parseRgb(a), parseRgb(b));
                if (d < 10) bad.push(`${a} and ${b} differ by ${d.toFixed(1)}`);
              }
            }
            check(`${at} ${what} apart and readable`, bad.length === 0, bad.join('; '));
          }
        }
      }
    }
    await page.setViewport({ width: 1280, height: 900 });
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

    // Links in the charts a finger can tap: 24 px wide or more, 360 px wide.
    await page.setViewport({ width: 360, height: 800 });
    const taps = await page.evaluate(() =>
      [...document.querySelectorAll('figure.c-nar a, figure svg a[href^="#L"]')]
        .filter((a) => a.getClientRects().length > 0)
        .map((a) => a.getBoundingClientRect().width),
    );
    const narrowest = Math.min(...taps);
    check(`${name} links in the charts 24 px wide`, taps.length === 0 || narrowest >= 24, `${narrowest} px`);
    await page.setViewport({ width: 1280, height: 900 });

    // What a link to the page shows where it is posted.
    const head = await page.evaluate(() => ({
      title: document.title,
      heading: document.querySelector('h1').textContent,
      description: document.querySelector('meta[name=description]')?.content ?? '',
      ogTitle: document.querySelector('meta[property="og:title"]')?.content ?? '',
      ogDescription: document.querySelector('meta[property="og:description"]')?.content ?? '',
    }));
    check(`${name} title`, head.title.startsWith(head.heading) && head.ogTitle === head.title, JSON.stringify(head));
    check(`${name} description`, head.description.length > 0 && head.ogDescription === head.description,
      JSON.stringify(head));

    // On paper.
    await page.emulateMediaType('print');
    const printed = await page.evaluate(() => ({
      hidden: [...document.querySelectorAll('nav, input, label')].every((e) => e.getClientRects().length === 0),
      colour: getComputedStyle(document.body).color,
    }));
    await page.emulateMediaType('screen');
    check(`${name} printed without what is clicked`, printed.hidden);
    if (!classic) {
      check(`${name} printed in the light theme`, contrast(parseRgb(printed.colour), [255, 255, 255]) >= 4.5,
        printed.colour);
    }

    // The cells a narrow screen gives no room hold blanks alone.
    const blankCells = await page.evaluate(() =>
      [...document.querySelectorAll('.log .c-e')].filter((e) => e.textContent.trim() !== '').map((e) => e.outerHTML),
    );
    check(`${name} cells without room are blank`, blankCells.length === 0, blankCells.join(' '));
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
      await page.click('#fh');
    }

    if (options === '' && lines >= 13) {
      // A range of lines linked to: marked, and scrolled to.
      await page.setViewport({ width: 1280, height: 300 });
      await page.goto(`${pathToFileURL(file).href}#L11-L13`);
      const range = await page.evaluate(() => ({
        marked: [...document.querySelectorAll('.log .Z')].map((e) => e.id),
        top: document.getElementById('L11').getBoundingClientRect().top,
        height: innerHeight,
      }));
      check(`${name} a range of lines marked`, JSON.stringify(range.marked) === '["L11","L12","L13"]', range.marked);
      check(`${name} scrolled to the range`, range.top > -1 && range.top < range.height, `at ${range.top}`);
      await page.setViewport({ width: 1280, height: 900 });

      // The line under the pointer offers its link, and copies it (to a clipboard that keeps
      // what it is given, as a page from a file may use none).
      await page.evaluateOnNewDocument(() => {
        Object.defineProperty(navigator, 'clipboard', {
          value: { writeText: async (text) => { window.copiedText = text; } },
        });
      });
      await page.goto(pathToFileURL(file).href);
      await page.hover('#L12');
      const tool = await page.evaluate(() => {
        const b = document.querySelector('.c-tool');
        return b && !b.hidden ? b.textContent : null;
      });
      check(`${name} the line's link offered`, tool !== null && tool.startsWith('L12'), tool);
      if (tool !== null) {
        await page.click('.c-tool');
        const copied = await page
          .waitForFunction(() => document.querySelector('.c-tool').textContent.includes('copied'), { timeout: 5000 })
          .then(() => page.evaluate(() => window.copiedText))
          .catch((e) => `not copied: ${e.message}`);
        check(`${name} the line's link copied`, copied === `${pathToFileURL(file).href}#L12`, copied);
      }

      // Without its script: the number on hover, and the same text.
      await page.setJavaScriptEnabled(false);
      await page.goto(pathToFileURL(file).href);
      await page.hover('#L12');
      const plain = await page.evaluate(() => ({
        number: getComputedStyle(document.getElementById('L12'), '::after').content,
        text: document.querySelector('.log').innerText,
      }));
      check(`${name} the line's number on hover`, plain.number === '"L12"', plain.number);
      check(`${name} the same text without the script`, plain.text === want);
      await page.setJavaScriptEnabled(true);
    }
    await page.close();
  }
} finally {
  await browser.close();
}
for (const f of failures) console.log(f);
console.log(`browser: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
