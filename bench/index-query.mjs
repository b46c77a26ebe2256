// Times queries of an index page in headless chromium, opened from file:// as a player opens it:
// each query's time from the click to its results (the page's own figure), the first of each
// after the page is loaded (its shards read then) and once more (read already).
//
//   node bench/index-query.mjs INDEX_DIR QUERIES_JSON
// QUERIES_JSON: [{"words", "player", "monster", "hp", "deaths", "expect"}], expect: a link that
// must be among the results, or none.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const tools = path.join(here, '..', 'tests', 'tools', 'node_modules');
const { default: puppeteer } = await import(
  pathToFileURL(path.join(tools, 'puppeteer-core', 'lib', 'puppeteer', 'puppeteer-core.js')).href
);
const [dir, queriesFile] = process.argv.slice(2);
const queries = JSON.parse(fs.readFileSync(queriesFile, 'utf8'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: [
    '--disable-background-networking',
    '--disable-component-update',
    ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
  ],
});
let bad = 0;
try {
  const page = await browser.newPage();
  const started = Date.now();
  await page.goto(pathToFileURL(path.join(dir, 'index.html')).href, { timeout: 120000 });
  console.log(`page loaded in ${((Date.now() - started) / 1000).toFixed(2)} s`);
  console.log(`${'query'.padEnd(52)} ${'first s'.padStart(8)} ${'again s'.padStart(8)} ${'results'.padStart(8)}`);
  for (const q of queries) {
    const times = [];
    let status = '';
    let found = [];
    for (let round = 0; round < 2; ++round) {
      await page.evaluate((q) => {
        document.getElementById('q').value = q.words ?? '';
        document.getElementById('player').value = q.player ?? '';
        document.getElementById('monster').value = q.monster ?? '';
        document.getElementById('hp').value = q.hp ?? '';
        document.getElementById('deaths').checked = !!q.deaths;
        document.getElementById('status').textContent = 'Searching';
      }, q);
      await page.click('#search button[type=submit]');
      await page.waitForFunction(() => !document.getElementById('status').textContent.startsWith('Searching'), {
        timeout: 60000,
      });
      status = await page.evaluate(() => document.getElementById('status').textContent);
      found = await page.evaluate(() => [...document.querySelectorAll('#results a')].map((a) => a.getAttribute('href')));
      const seconds = /\(([\d.]+) s\)/.exec(status);
      times.push(seconds ? Number(seconds[1]) : NaN);
    }
    const results = /^(\d+) result/.exec(status);
    const name = JSON.stringify(Object.fromEntries(Object.entries(q).filter(([k]) => k !== 'expect')));
    let line = `${name.padEnd(52)} ${times[0].toFixed(2).padStart(8)} ${times[1].toFixed(2).padStart(8)} ${(results ? results[1] : status).padStart(8)}`;
    if (q.expect && !found.some((href) => href.endsWith(q.expect))) {
      line += `  MISSING ${q.expect}`;
      ++bad;
    }
    console.log(line);
  }
} finally {
  await browser.close();
}
process.exit(bad === 0 ? 0 : 1);
