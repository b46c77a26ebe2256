// Drives the web page in Debian's headless Chromium through puppeteer-core, as a user would: picks
// files, sets the options, waits for the result and downloads it. Shared by the page's checks
// (check.mjs) and its timing (bench/web).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../tools/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

// The promise, or a failure saying what never came once ms have passed: a bound on a wait for
// what the page does, never a time it must beat.
export function within(promise, ms, what) {
  let timer;
  const bound = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} (after ${ms / 1000} s)`)), ms);
  });
  return Promise.race([promise, bound]).finally(() => clearTimeout(timer));
}

export function temporaryFolder(prefix = 'tavrix-web-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

export async function launch() {
  // Without the background services Chromium knocks on hosts this machine cannot reach; the
  // sandbox cannot start as root, and only then is it left out.
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args,
  });
}

// A page of the browser at url, with every request it makes kept in page.requests. Offline, the
// network is cut before the page loads; 'after' cuts it once the page is there. Unless told not
// to wait, it is given back once its converter is up.
export async function open(browser, url, { offline = false, width = 1280, height = 900, wait = true } = {}) {
  const page = await browser.newPage();
  page.requests = [];
  page.errors = [];
  page.on('request', (request) => page.requests.push(request.url()));
  page.on('pageerror', (error) => page.errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') page.errors.push(message.text());
  });
  await page.setViewport({ width, height });
  if (offline === true) await page.setOfflineMode(true);
  await page.goto(url, { waitUntil: 'load' });
  if (offline === 'after') await page.setOfflineMode(true);
  if (wait) await page.waitForSelector('#controls input', { timeout: 20000 });
  return page;
}

// Sets the page's controls as the command line's options say, by the spellings each control
// carries ("|" between two ways of asking for the same: "--format forum|--forum"); gives back the
// options no control took.
export async function setOptions(page, options) {
  const tokens = options.split(/\s+/).filter(Boolean);
  const plan = await page.evaluate((tokens) => {
    const take = (flags) => {
      if (!flags) return false;
      for (const spelling of flags.split('|')) {
        const want = spelling.split(' ');
        for (let i = 0; i + want.length <= tokens.length; ++i) {
          if (want.every((word, k) => tokens[i + k] === word)) {
            tokens.splice(i, want.length);
            return true;
          }
        }
      }
      return false;
    };
    const inputs = [...document.querySelectorAll('#controls input')];
    const clicks = [];
    const numbers = [];
    inputs.forEach((input, index) => {
      if ((input.type === 'number' || input.type === 'text') && input.dataset.flag) {
        // The option's number or text follows it.
        const at = tokens.indexOf(input.dataset.flag);
        const value = at >= 0 && at + 1 < tokens.length ? tokens.splice(at, 2)[1] : '';
        if (value !== input.value) numbers.push({ index, value });
      } else if (input.type === 'checkbox') {
        const wanted = take(input.dataset.flagsOn) ? true : take(input.dataset.flagsOff) ? false : null;
        if (wanted !== null && wanted !== input.checked) clicks.push(index);
      } else if (take(input.dataset.flags) && !input.checked) {
        clicks.push(index);
      }
    });
    return { clicks, numbers, left: tokens };
  }, tokens);
  const inputs = await page.$$('#controls input');
  for (const index of plan.clicks) await inputs[index].click();
  for (const { index, value } of plan.numbers) {
    // As a user types it: the box emptied, the number typed, and the box left, which tells the
    // page of the change.
    await inputs[index].click({ clickCount: 3 });
    await page.keyboard.press('Backspace');
    if (value) await inputs[index].type(value);
    await page.keyboard.press('Tab');
  }
  return plan.left;
}

// Picks the rule files and then the capture (paths; null for none), which starts the conversion;
// waits for its end.
export async function convert(page, { capture, dataTxt = null, qvzTxt = null, timeout = 60000 }) {
  if (dataTxt) await (await page.$('#data-txt')).uploadFile(dataTxt);
  if (qvzTxt) await (await page.$('#qvz-txt')).uploadFile(qvzTxt);
  await (await page.$('#capture')).uploadFile(capture);
  return finished(page, timeout);
}

export async function finished(page, timeout = 60000) {
  await page.waitForFunction(
    () => ['converted', 'failed', 'cancelled'].includes(document.body.dataset.state), { timeout });
  return page.evaluate(() => ({
    state: document.body.dataset.state,
    status: document.querySelector('#status').textContent,
    // How long the worker took to read the capture in, to convert, to hand the outputs on and in
    // all (readMs, convertMs, outputMs, totalMs), and the page from handing it the run to showing
    // the result (pageMs).
    timing: Object.fromEntries(Object.entries(document.querySelector('#status').dataset).map(([what, ms]) => [what, Number(ms)])),
    errors: [...document.querySelectorAll('#notes .note.error')].map((note) => note.textContent),
    notes: [...document.querySelectorAll('#notes .note:not(.error)')].map((note) => note.textContent),
    outputs: [...document.querySelectorAll('#outputs .name')].map((name) => name.textContent),
    rulesUsed: document.querySelector('#rules-used').textContent,
  }));
}

// Clicks the Download button of the page's result (0: the document) and gives the file's bytes.
export async function download(browser, page, index = 0) {
  const folder = temporaryFolder('tavrix-download-');
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder, eventsEnabled: true });
  let name = null;
  const done = new Promise((resolve, reject) => {
    session.on('Browser.downloadWillBegin', (event) => {
      name = event.suggestedFilename;
    });
    session.on('Browser.downloadProgress', (event) => {
      if (event.state === 'completed') resolve();
      if (event.state === 'canceled') reject(new Error('the download was cancelled'));
    });
  });
  await page.click(`button[data-output="${index}"]`);
  await within(done, 60000, 'the download never completed');
  await session.detach();
  const file = path.join(folder, name);
  const bytes = fs.readFileSync(file);
  fs.rmSync(folder, { recursive: true, force: true });
  return { name, bytes };
}

// The command line's run of the same files: a capture.txt and its rule files copied into a
// folder of their own, as the end-to-end fixtures are converted.
export function commandLine(program, { capture, dataTxt = null, qvzTxt = null, options = '', name = 'capture.txt' }) {
  const work = temporaryFolder('tavrix-cli-');
  fs.copyFileSync(capture, path.join(work, name));
  if (dataTxt) fs.copyFileSync(dataTxt, path.join(work, 'data.txt'));
  if (qvzTxt) fs.copyFileSync(qvzTxt, path.join(work, 'QVZdata.txt'));
  const args = ['--rules', work, ...options.split(/\s+/).filter(Boolean), path.join(work, name)];
  const started = process.hrtime.bigint();
  const run = spawnSync(program, args, { encoding: 'buffer', maxBuffer: 1 << 30 });
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  let files = [];
  if (run.status === 0 && args.includes('--explain')) {
    // The explanation is written to standard output; the page names it as the HTML document,
    // with "explain.tsv" in the place of "html".
    files = [{ name: `${name.replace(/\.[^.]{0,5}$/, '')}.explain.tsv`, bytes: run.stdout }];
  } else if (run.status === 0) {
    // One line for each file written: the document, then the report.
    const written = run.stdout.toString().split('\n').filter(Boolean);
    files = written.map((file) => ({ name: path.basename(file), bytes: fs.readFileSync(file) }));
  }
  const result = {
    status: run.status,
    stderr: run.stderr.toString(),
    ms,
    files,
    bytes: files.length ? files[0].bytes : null,
  };
  fs.rmSync(work, { recursive: true, force: true });
  return result;
}

// Serves a folder on the loopback address alone, as any static host would.
export async function serve(folder) {
  const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript' };
  const server = http.createServer((request, response) => {
    const wanted = new URL(request.url, 'http://localhost').pathname;
    const file = path.join(folder, wanted === '/' ? 'index.html' : path.normalize(wanted));
    if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}
