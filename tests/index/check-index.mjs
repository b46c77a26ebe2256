// An index page in headless chromium, opened from file://, as a player opens it:
// - every link resolves: to a file of the index, and where it names a line or a fight, to its
//   anchor in the page;
// - the table's totals are the sums of the sessions' reports, and each row's figures its report's;
// - the search finds the lines planted in the captures (words, deaths to a monster, HP under N)
//   and links each to its line;
// - the table sorts by a column, and axe-core finds no violation.
//
//   node check-index.mjs INDEX_DIR EXPECT_JSON
// EXPECT_JSON: {"queries": [{"words", "player", "monster", "hp", "deaths", "finds": [page#Lnn]}]}
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const tools = path.join(here, '..', 'tools', 'node_modules');
const { default: puppeteer } = await import(
  pathToFileURL(path.join(tools, 'puppeteer-core', 'lib', 'puppeteer', 'puppeteer-core.js')).href
);
const axeSource = fs.readFileSync(path.join(tools, 'axe-core', 'axe.min.js'), 'utf8');
const dir = process.argv[2];
const expected = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));

let passed = 0;
const failures = [];
function check(name, ok, detail) {
  if (ok) ++passed;
  else failures.push(`FAIL ${name}${detail ? `: ${detail}` : ''}`);
}

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: [
    '--disable-background-networking',
    '--disable-component-update',
    ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
  ],
});
try {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  await page.goto(pathToFileURL(path.join(dir, 'index.html')).href);

  // Every link of the page.
  const links = await page.evaluate(() => [...document.querySelectorAll('a[href]')].map((a) => a.getAttribute('href')));
  const anchors = new Map();
  const resolves = (href) => {
    const [file, fragment] = href.split('#');
    const target = path.join(dir, file);
    if (!fs.existsSync(target)) return false;
    if (!fragment) return true;
    if (!anchors.has(target)) {
      anchors.set(target, new Set([...fs.readFileSync(target, 'utf8').matchAll(/ id=([A-Za-z][\w-]*)/g)].map((m) => m[1])));
    }
    return anchors.get(target).has(fragment);
  };
  const broken = links.filter((href) => !resolves(href));
  check('links resolve', links.length > 0 && broken.length === 0, `${broken.length} of ${links.length}: ${broken.slice(0, 5)}`);

  // The rows against their reports.
  const rows = await page.evaluate(() =>
    [...document.querySelectorAll('#sessions tbody tr')].map((tr) => {
      const cells = [...tr.cells].map((td) => td.dataset.v ?? td.textContent);
      const link = tr.cells[1].querySelector('a');
      return { cells, page: link ? link.getAttribute('href') : null, note: tr.cells[11].textContent };
    }),
  );
  const sums = { lines: 0, fights: 0, experience: 0, kills: 0, deaths: 0, coins: 0 };
  let reports = 0;
  for (const row of rows) {
    if (!row.page || row.note.startsWith('failed')) continue;
    const report = JSON.parse(fs.readFileSync(path.join(dir, row.page.replace(/\.html$/, '.report.json')), 'utf8'));
    ++reports;
    const s = report.session;
    const deaths = s.deaths ?? 0;
    const coins = s.coins.reduce((a, c) => a + c.amount, 0);
    const want = [s.lines, s.fights, s.experience, s.experience_per_hour ?? -1, s.kills, coins];
    const got = row.cells.slice(2, 8).map(Number);
    check(`row ${row.page} against its report`, JSON.stringify(got) === JSON.stringify(want), `${got} != ${want}`);
    sums.lines += s.lines;
    sums.fights += s.fights;
    sums.experience += s.experience;
    sums.kills += s.kills;
    sums.coins += coins;
    sums.deaths += Number(row.cells[8]);
    check(`row ${row.page} deaths`, Number(row.cells[8]) === deaths, `${row.cells[8]} != ${deaths}`);
  }
  const totals = await page.evaluate(() => [...document.querySelector('#sessions tfoot tr').cells].map((td) => td.dataset.v ?? ''));
  const wantTotals = [sums.lines, sums.fights, sums.experience, '', sums.kills, sums.coins, sums.deaths];
  check(
    'totals are the reports\' sums',
    reports > 0 && JSON.stringify(totals.slice(2, 9).map((v) => (v === '' ? '' : Number(v)))) === JSON.stringify(wantTotals),
    `${totals.slice(2, 9)} != ${wantTotals}`,
  );

  // The searches.
  for (const q of expected.queries) {
    await page.evaluate((q) => {
      document.getElementById('q').value = q.words ?? '';
      document.getElementById('player').value = q.player ?? '';
      document.getElementById('monster').value = q.monster ?? '';
      document.getElementById('hp').value = q.hp ?? '';
      document.getElementById('deaths').checked = !!q.deaths;
    }, q);
    await page.click('#search button[type=submit]');
    await page.waitForFunction(() => !document.getElementById('status').textContent.startsWith('Searching'), { timeout: 10000 });
    const found = await page.evaluate(() => [...document.querySelectorAll('#results a')].map((a) => a.getAttribute('href')));
    const status = await page.evaluate(() => document.getElementById('status').textContent);
    const name = `search ${JSON.stringify(q)}`;
    check(name, JSON.stringify(found) === JSON.stringify(q.finds), `found ${JSON.stringify(found)} (${status})`);
    check(`${name} links resolve`, found.every(resolves), found.join(' '));
  }

  // Sorting by lines, both ways.
  const column = async () => page.evaluate(() => [...document.querySelectorAll('#sessions tbody tr')].map((tr) => Number(tr.cells[2].dataset.v)));
  await page.click('#sessions thead th:nth-child(3) button');
  const down = await column();
  check('sorted by lines, most first', down.every((v, i) => i === 0 || down[i - 1] >= v), `${down}`);
  await page.click('#sessions thead th:nth-child(3) button');
  const up = await column();
  check('sorted by lines, fewest first', up.every((v, i) => i === 0 || up[i - 1] <= v), `${up}`);

  for (const scheme of ['dark', 'light']) {
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
    await page.addScriptTag({ content: axeSource });
    const result = await page.evaluate(() => axe.run(document));
    const violations = result.violations.map((v) => `${v.id}: ${v.nodes[0].html.slice(0, 100)}`);
    check(`axe ${scheme}`, violations.length === 0, violations.join('; '));
  }
  check('no script errors', errors.length === 0, errors.join('; '));
} finally {
  await browser.close();
}
for (const failure of failures) console.log(failure);
console.log(`index-browser: ${passed} passed, ${failures.length} failed`);
process.exit(failures.length === 0 ? 0 : 1);
