// The web page in headless Chromium: it converts every end-to-end fixture in every option set the
// fixtures have, into exactly the bytes the command line writes, opened from disk with the
// network cut and served over http; it tells bad input clearly, stays responsive on a large
// capture, stops a conversion on Cancel, and passes axe-core's accessibility rules. Screenshots
// of a converted capture are left in SHOTS (default: beside the page's folder).
//
//   node tests/web/check.mjs PROGRAM PAGE_DIR [SHOTS]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { commandLine, convert, download, finished, launch, open, serve, setOptions, temporaryFolder, within } from './browser.mjs';

const [program, pageArgument, shotsArgument] = process.argv.slice(2);
if (!program || !pageArgument) {
  console.error('usage: node tests/web/check.mjs PROGRAM PAGE_DIR [SHOTS]');
  process.exit(2);
}
const pageDir = path.resolve(pageArgument);
const shots = path.resolve(shotsArgument || path.join(pageDir, '..', 'screenshots'));
const root = fileURLToPath(new URL('../..', import.meta.url));
const fixtures = path.join(root, 'tests', 'e2e');
const starter = path.join(root, 'examples', 'starter', 'data.txt');
const pageUrl = pathToFileURL(path.join(pageDir, 'index.html')).href;
const pageFolderUrl = pathToFileURL(pageDir).href + '/';
const scratch = temporaryFolder();

let passed = 0;
let failed = 0;
// WEB_ONLY, a regular expression, runs only the checks whose names it matches.
const only = process.env.WEB_ONLY ? new RegExp(process.env.WEB_ONLY) : null;
async function check(name, body) {
  if (only && !only.test(name)) return;
  try {
    await body();
    passed += 1;
    console.log(`ok ${name}`);
  } catch (error) {
    failed += 1;
    console.log(`FAIL ${name}: ${error.message}`);
  }
}
function expect(condition, what) {
  if (!condition) throw new Error(what);
}
// Only the page's own files and what it made itself.
function expectOwnRequests(page, origin) {
  const foreign = page.requests.filter((url) => !url.startsWith(origin) && !url.startsWith('blob:') && !url.startsWith('data:'));
  expect(foreign.length === 0, `requests beyond the page: ${foreign.join(', ')}`);
  expect(page.errors.length === 0, `errors in the page: ${page.errors.join(' | ')}`);
}
// Holds the page's converter in the debugger at its progress hook once the run has read half of
// the capture, so that it is still converting when the test acts, however fast it is. Armed
// before the run starts; `reached` is the promise of the converter standing there.
async function holdHalfway(page) {
  let converter = null;
  for (const worker of page.workers()) {
    if ((await worker.evaluate(() => self.name)) !== 'tavrix-helper') converter = worker;
  }
  expect(converter, 'no converter among the page\'s workers');
  const client = converter.client;
  const scripts = [];
  client.on('Debugger.scriptParsed', (event) => scripts.push(event.scriptId));
  await client.send('Debugger.enable');
  let location = null;
  for (const scriptId of scripts) {
    const { scriptSource } = await client.send('Debugger.getScriptSource', { scriptId });
    const line = scriptSource.split('\n').findIndex((text) => text.includes('onProgress(done, total) {'));
    if (line >= 0) location = { scriptId, lineNumber: line + 1 };
  }
  expect(location, 'no progress hook in the converter\'s script');
  const reached = new Promise((resolve) => client.once('Debugger.paused', resolve));
  await client.send('Debugger.setBreakpoint', { location, condition: 'done * 2 >= total && done < total' });
  return { reached };
}
function file(name, bytes) {
  const at = path.join(scratch, name);
  fs.writeFileSync(at, bytes);
  return at;
}

function fixtureCases() {
  const cases = [];
  for (const fixture of fs.readdirSync(fixtures).sort()) {
    const dir = path.join(fixtures, fixture);
    const list = path.join(dir, 'cases');
    if (!fs.existsSync(list)) continue;
    const rule = (name) => (fs.existsSync(path.join(dir, name)) ? path.join(dir, name) : null);
    for (const line of fs.readFileSync(list, 'utf8').split('\n')) {
      const [expected, ...options] = line.trim().split(/\s+/);
      if (!expected) continue;
      cases.push({
        label: `${fixture}/${expected} (${options.join(' ')})`,
        capture: path.join(dir, 'capture.txt'),
        dataTxt: rule('data.txt'),
        qvzTxt: rule('QVZdata.txt'),
        options: options.join(' '),
      });
    }
  }
  return cases;
}

// Converts a case in the page and on the command line; both must give the same bytes, of the
// document and of the report when there is one. Without
// rule files the page uses its starter rules, which the command line is given as data.txt.
async function sameAsCommandLine(browser, page, c) {
  const left = await setOptions(page, c.options);
  expect(left.length === 0, `the page has no control for: ${left.join(' ')}`);
  const result = await convert(page, c);
  expect(result.state === 'converted', `${result.status} ${result.errors.join(' ')}`);
  const starterUsed = !c.dataTxt && !c.qvzTxt;
  expect(/starter/.test(result.rulesUsed) === starterUsed, `rules said: ${result.rulesUsed}`);
  const got = await download(browser, page);
  const cli = commandLine(program, { ...c, dataTxt: starterUsed ? starter : c.dataTxt });
  expect(cli.status === 0, `the command line failed: ${cli.stderr}`);
  expect(got.name === result.outputs[0], `downloaded ${got.name}, shown ${result.outputs[0]}`);
  expect(got.bytes.equals(cli.bytes), `${got.name}: ${got.bytes.length} bytes differ from the command line's ${cli.bytes.length}`);
  expect(result.outputs.length === cli.files.length, `the page wrote ${result.outputs.join(', ')}; the command line ${cli.files.map((f) => f.name).join(', ')}`);
  for (let i = 1; i < cli.files.length; ++i) {
    const other = await download(browser, page, i);
    expect(other.name === cli.files[i].name, `downloaded ${other.name}, the command line wrote ${cli.files[i].name}`);
    expect(other.bytes.equals(cli.files[i].bytes), `${other.name} differs from the command line's`);
  }
  return { result, got, cli };
}

const browser = await launch();
try {
  for (const c of fixtureCases()) {
    await check(`from file://, offline: ${c.label}`, async () => {
      const page = await open(browser, pageUrl, { offline: true });
      await sameAsCommandLine(browser, page, c);
      expectOwnRequests(page, pageFolderUrl);
      await page.close();
    });
  }

  await check('served over http, then offline', async () => {
    const { server, url } = await serve(pageDir);
    try {
      const page = await open(browser, url, { offline: 'after' });
      const c = fixtureCases()[0];
      await sameAsCommandLine(browser, page, c);
      expectOwnRequests(page, url);
      await page.close();
    } finally {
      server.close();
    }
  });

  const fight = path.join(fixtures, 'fight', 'capture.txt');
  const binary = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52, 0, 0, 1, 0, 0xff, 0xd8, 3, 4]);
  const huge = file('huge.txt', '');
  fs.truncateSync(huge, 5 * 2 ** 30); // 5 GB, with nothing on the disk
  const badInput = [
    { name: 'a capture too large for the page', capture: huge, state: 'failed', error: /huge\.txt \(5120\.0 MB\) is too large for the page's memory/ },
    { name: 'an empty capture', capture: file('empty.txt', ''), state: 'converted', note: /empty\.txt is empty/ },
    { name: 'a binary capture', capture: file('picture.png', Buffer.concat([binary, Buffer.from(' Korrin\r\n')])), state: 'converted', note: /picture\.png holds zero bytes.*does not look like a capture/ },
    { name: 'a rule file that is not text', capture: fight, dataTxt: file('rules.bin', binary), state: 'failed', error: /data\.txt \(rules\.bin\) holds zero bytes.*not a rule file/ },
    { name: 'a document that would replace its capture', capture: file('fight.html', fs.readFileSync(fight)), state: 'failed', error: /^File access denied$/ },
    { name: 'a post length under the least', capture: fight, options: '--format bbcode --max-chars 99', state: 'failed', error: /^Characters per post takes a whole number of 100 or more\.$/ },
    { name: 'a session length that is no whole number', capture: fight, options: '--report json --duration 1.5', state: 'failed', error: /^Minutes the session lasted takes a whole number of 1 or more\.$/ },
    { name: 'a capture named like a rule file', capture: file('old data.txt', fs.readFileSync(fight)), state: 'failed', error: /^Don't convert your data file! That would be bad\.$/ },
  ];
  for (const b of badInput) {
    await check(`bad input: ${b.name}`, async () => {
      const page = await open(browser, pageUrl, { offline: true });
      if (b.options) expect((await setOptions(page, b.options)).length === 0, `no control for ${b.options}`);
      const result = await convert(page, b);
      const said = `${result.state}: ${result.status} ${result.errors.join(' ')} ${result.notes.join(' ')}`;
      expect(result.state === b.state, said);
      if (b.error) expect(result.errors.some((error) => b.error.test(error)), said);
      if (b.note) expect(result.notes.some((note) => b.note.test(note)), said);
      if (b.state === 'failed') expect(result.outputs.length === 0, `a failed run shows ${result.outputs}`);
      if (b.same) {
        const got = await download(browser, page);
        const cli = commandLine(program, { ...b, name: path.basename(b.capture) });
        expect(got.bytes.equals(cli.bytes), 'differs from the command line');
      }
      expectOwnRequests(page, pageFolderUrl);
      await page.close();
    });
  }

  // What the run noticed, each a note of its own where the player sees it, and nothing more: the
  // command line's warnings, what the capture is, and what the page left out.
  const login = 'Welcome to the Realm BBS\r\nIf you already have a User-ID on this system, type it in and press ENTER.\r\n' +
    'Otherwise type "new": Grak\r\nEnter your password: ********\r\nGreetings, Grak, glad to see you back again.\r\n' +
    'Town Square\r\n*Combat Engaged*\r\nKorrin hits the orc for 7 damage!\r\n*Combat Off*\r\n';
  const marked = Buffer.concat([fs.readFileSync(fight), Buffer.from('\x1aafter the mark\r\n')]);
  const noticed = [
    { name: 'an end-of-file mark', capture: file('marked.txt', marked), notes: [new RegExp(`^The end-of-file mark \\(byte 26\\) at offset ${fs.statSync(fight).size} ends the conversion; the bytes after it are not converted\\.$`)] },
    { name: 'a binary capture cut at its first byte 26', capture: file('cut.png', Buffer.concat([binary, Buffer.from(' Korrin\r\n')])),
      notes: [/holds zero bytes.*It was converted all the same/, /^The end-of-file mark \(byte 26\) at offset 6 ends the conversion/] },
    { name: 'a login screen left in', capture: file('login.txt', login), notes: [/^Lines 2-5 hold the login screen \(User-ID\); login under "Leave out", or "Private", leaves them out/] },
    { name: 'rule files with LF line ends, read as they are', capture: fight, qvzTxt: file('QVZdata.txt', 'player=Korrin\nhit={source} slashes {target} for\n'), notes: [], same: true },
    { name: 'spells of a caster not listed', capture: file('spells.txt', 'Korrin hits the orc for 5 damage!\r\nThe orc shaman fires a bolt at Korrin for 3 damage!\r\n'),
      dataTxt: file('spell-rules.txt', 'player=Korrin\r\nhit={source} hits {target} for\r\nspell_hit={source} fires {spell} at {target} for\r\n'),
      notes: [/^1 spell counted for the last attacker, its caster not on the roster \(line 2: "orc shaman"\); list it as monster= or player=\.$/] },
    { name: 'nothing to say', capture: fight, notes: [] },
    { name: 'a second capture dropped', drop: [['one.txt', fs.readFileSync(fight)], ['two.txt', fs.readFileSync(fight)]], notes: [/^The page converts one capture at a time: two\.txt was left out/] },
  ];
  for (const n of noticed) {
    await check(`noticed: ${n.name}`, async () => {
      const page = await open(browser, pageUrl, { offline: true });
      let result;
      if (n.drop) {
        await page.evaluate((files) => {
          const transfer = new DataTransfer();
          for (const [name, bytes] of files) transfer.items.add(new File([new Uint8Array(bytes)], name));
          document.querySelector('#drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
        }, n.drop.map(([name, bytes]) => [name, [...bytes]]));
        result = await finished(page);
      } else {
        result = await convert(page, n);
      }
      const said = `${result.state}: ${result.status} ${result.errors.join(' ')} | ${result.notes.join(' | ')}`;
      expect(result.state === 'converted', said);
      expect(result.notes.length === n.notes.length, said);
      n.notes.forEach((note, i) => expect(note.test(result.notes[i]), `${note} in ${said}`));
      if (n.same) {
        const got = await download(browser, page);
        const cli = commandLine(program, { ...n, dataTxt: n.dataTxt || n.qvzTxt ? n.dataTxt : starter });
        expect(got.bytes.equals(cli.bytes), 'differs from the command line');
      }
      await page.close();
    });
  }

  // The login screen's note has the way to leave it out: the capture converted again without it.
  await check('the login screen left out from its note', async () => {
    const page = await open(browser, pageUrl, { offline: true });
    const result = await convert(page, { capture: file('login.txt', login) });
    expect(result.state === 'converted', result.status);
    expect((await download(browser, page)).bytes.includes('User-ID'), 'no login screen in the first document');
    await page.click('#leave-out-login');
    const again = await finished(page);
    expect(again.state === 'converted' && !again.notes.some((note) => /login screen/.test(note)), again.notes.join(' | '));
    const got = await download(browser, page);
    const cli = commandLine(program, { capture: path.join(scratch, 'login.txt'), dataTxt: starter, options: '--redact login', name: 'login.txt' });
    expect(got.bytes.equals(cli.bytes) && !got.bytes.includes('User-ID'), 'differs from --redact login');
    await page.close();
  });

  // After a conversion, the capture's fights to pick one, and the excerpt it gives is the
  // command line's; the private check box and the finer words are the command line's too.
  await check('fights picked, privacy and held controls', async () => {
    const page = await open(browser, pageUrl, { offline: true });
    const dir = path.join(fixtures, 'report');
    const c = { capture: path.join(dir, 'capture.txt'), dataTxt: path.join(dir, 'data.txt') };
    expect((await convert(page, c)).state === 'converted', 'not converted');
    const fights = await page.$$eval('#fights option', (options) => options.map((option) => option.textContent));
    expect(fights.length === 4 && fights[1] === 'Fight 1: line 3, 42 damage, 100 experience', fights.join(' | '));
    await page.select('#fights', '3');
    const picked = await finished(page);
    expect(picked.outputs[0] === 'capture.f3.html', picked.outputs.join(', '));
    const got = await download(browser, page);
    const cli = commandLine(program, { ...c, options: '--fight 3' });
    expect(got.bytes.equals(cli.bytes), 'the fight differs from --fight 3');
    // Private, off at first, and one finer word.
    const off = await page.$$eval('#privacy input', (inputs) => inputs.every((input) => !input.checked));
    expect(off, 'privacy is not off by default');
    await page.select('#fights', '');
    await finished(page);
    await page.click('#controls input[name="private"]');
    await finished(page);
    await page.click('#controls input[name="redact.chat"]');
    await finished(page);
    const hidden = await download(browser, page);
    const redacted = commandLine(program, { ...c, options: '--private --redact chat' });
    expect(hidden.bytes.equals(redacted.bytes), 'differs from --private --redact chat');
    // Options that do nothing for the form are held.
    const held = await page.evaluate(() => {
      const disabled = (name) => document.querySelector(`#controls input[name="${name}"]`).disabled;
      const out = { html: { size: disabled('size'), palette: disabled('palette'), maxChars: disabled('maxChars'), duration: disabled('duration') } };
      document.querySelector('#controls input[name="form"][value="discord"]').click();
      out.discord = { size: disabled('size'), terminal: disabled('terminal'), palette: disabled('palette'), maxChars: disabled('maxChars') };
      return out;
    });
    await finished(page);
    expect(JSON.stringify(held) === JSON.stringify({ html: { size: false, palette: true, maxChars: true, duration: true },
      discord: { size: true, terminal: true, palette: false, maxChars: false } }), JSON.stringify(held));
    await page.close();
  });

  await check('the rule check', async () => {
    const page = await open(browser, pageUrl, { offline: true });
    await (await page.$('#data-txt')).uploadFile(file('data.txt', 'hti={source} slashes {target} for\r\nplayer=Korrin\r\nplayer=korrin\r\n'));
    await page.click('#check-rules');
    await page.waitForFunction(() => !document.querySelector('#rule-check').hidden, { timeout: 30000 });
    const text = await page.$eval('#rule-check', (box) => box.textContent);
    expect(/data\.txt:1: warning: .*hti.*hit/.test(text) && /1 rules, 2 roster names, [1-9]\d* warnings/.test(text), text);
    await page.close();
  });

  // The previews: Discord's colours are drawn, the explanation is a table.
  await check('previews', async () => {
    const page = await open(browser, pageUrl, { offline: true });
    const dir = path.join(fixtures, 'report');
    const c = { capture: path.join(dir, 'capture.txt'), dataTxt: path.join(dir, 'data.txt') };
    expect((await setOptions(page, '--format discord')).length === 0, 'no Discord form');
    expect((await convert(page, c)).state === 'converted', 'not converted');
    const colours = await page.evaluate(() => ({
      escapes: document.querySelector('#text').textContent.includes('\x1b'),
      coloured: document.querySelectorAll('#text span[class^="sgr"]').length,
    }));
    expect(!colours.escapes && colours.coloured > 0, JSON.stringify(colours));
    expect((await setOptions(page, '--explain')).length === 0, 'no explanation');
    const explained = await finished(page);
    expect(explained.outputs[0] === 'capture.explain.tsv', explained.outputs.join(', '));
    const table = await page.evaluate(() => ({ shown: !document.querySelector('#table').hidden, heads: [...document.querySelectorAll('#table th')].map((th) => th.textContent) }));
    expect(table.shown && table.heads[0] === 'line' && table.heads.length === 6, JSON.stringify(table));
    await page.close();
  });

  // The modern page's links to its own places work in the preview, which stays where it is: the
  // Fights section from the top, a fight's first line from the Fights section; the page's own
  // address does not change.
  await check('the preview follows the links within its document', async () => {
    const page = await open(browser, pageUrl, { offline: true });
    const dir = path.join(fixtures, 'report');
    const long = file('long-report.txt', Buffer.concat(Array(40).fill(fs.readFileSync(path.join(dir, 'capture.txt')))));
    expect((await setOptions(page, '--format page')).length === 0, 'no page form');
    expect((await convert(page, { capture: long, dataTxt: path.join(dir, 'data.txt') })).state === 'converted', 'not converted');
    const preview = await (await page.$('#frame')).contentFrame();
    await preview.waitForFunction(() => location.protocol === 'blob:' && document.readyState === 'complete', { timeout: 20000 });
    const address = preview.url();
    // Where the link's place is in the preview's window after the link is clicked (0: at its top).
    const follow = async (selector, index = 0) => {
      const link = (await preview.$$(selector))[index];
      expect(link, `no link ${selector}`);
      const id = decodeURIComponent((await link.evaluate((a) => a.getAttribute('href'))).slice(1));
      await link.click();
      await preview.waitForFunction((id) => Math.abs(document.getElementById(id).getBoundingClientRect().top) < 2, { timeout: 5000 }, id)
        .catch(() => {});
      return preview.evaluate((id) => ({ id, top: Math.round(document.getElementById(id).getBoundingClientRect().top), scrolled: Math.round(scrollY) }), id);
    };
    const fights = await follow('a[href="#fights"]');
    expect(fights.top === 0 && fights.scrolled > 0, `the Fights link: ${JSON.stringify(fights)}`);
    const fight = await follow('table.c-fights a[href^="#L"]', 5);
    expect(fight.top === 0 && fight.scrolled < fights.scrolled, `a fight's link: ${JSON.stringify(fight)}`);
    expect(preview.url() === address && page.url() === pageUrl, `went to ${preview.url()}, the page to ${page.url()}`);
    expect(page.errors.length === 0, page.errors.join(' | '));
    await page.close();
  });

  // At 360 pixels the result comes right under the capture: what picking one did shows.
  await check('a narrow screen shows the result under the capture', async () => {
    const page = await open(browser, pageUrl, { offline: true, width: 360, height: 740 });
    await convert(page, { capture: fight });
    const top = await page.evaluate(() => ({
      capture: document.querySelector('#capture-section').getBoundingClientRect().bottom,
      result: document.querySelector('#result-section').getBoundingClientRect().top,
      rules: document.querySelector('#rules-section').getBoundingClientRect().top,
    }));
    expect(top.result < 740 && top.result >= top.capture && top.rules > top.result, JSON.stringify(top));
    await page.close();
  });

  // Small, and large enough for the helpers, whose reads fail then too; and the next run, of the
  // capture chosen again, is its own, whatever the helpers were doing.
  const fights = Buffer.concat(Array(Math.ceil(2e6 / fs.readFileSync(fight).length)).fill(fs.readFileSync(fight)));
  for (const [what, bytes] of [['', fs.readFileSync(fight)], [' (2 MB)', fights]]) {
    await check(`a capture changed on the disk after it was chosen${what}`, async () => {
      const page = await open(browser, pageUrl, { offline: true });
      const changing = file('changing.txt', bytes);
      expect((await convert(page, { capture: changing })).state === 'converted', 'not converted at first');
      fs.appendFileSync(changing, 'one more line\r\n');
      await page.click('#controls input[name="terminal"]');
      const result = await finished(page);
      expect(result.state === 'failed' && result.errors.some((error) => /could not be read: it was changed/.test(error)),
        `${result.state}: ${result.errors.join(' ')}`);
      const again = await convert(page, { capture: changing });
      expect(again.state === 'converted', `${again.state}: ${again.errors.join(' ')}`);
      const got = await download(browser, page);
      const cli = commandLine(program, { capture: changing, dataTxt: starter, options: '--terminal-font' });
      expect(got.bytes.equals(cli.bytes), 'the capture chosen again differs from the command line\'s');
      await page.close();
    });
  }

  await check('a capture removed after it was chosen', async () => {
    const page = await open(browser, pageUrl, { offline: true });
    const going = file('going.txt', fs.readFileSync(fight));
    expect((await convert(page, { capture: going })).state === 'converted', 'not converted at first');
    fs.rmSync(going);
    await page.click('#controls input[name="terminal"]');
    const result = await finished(page);
    expect(result.state === 'failed' && result.errors.length === 1 && /could not be read: it was changed, moved or removed/.test(result.errors[0]),
      `${result.state}: ${result.errors.join(' | ')}`);
    await page.close();
  });

  // A long fight for Discord: the page hands over one message at a time, each a whole code block
  // within Discord's 2,000 characters, and together they are the document.
  await check('Discord messages copied one at a time', async () => {
    const page = await open(browser, pageUrl, { offline: true });
    await page.evaluate(() => {
      window.copied = [];
      navigator.clipboard.writeText = async (text) => { window.copied.push(text); };
    });
    expect((await setOptions(page, '--format discord')).length === 0, 'no Discord form');
    const long = file('long.txt', Buffer.concat(Array(40).fill(fs.readFileSync(fight))));
    const result = await convert(page, { capture: long });
    expect(result.state === 'converted', result.status);
    const whole = (await download(browser, page)).bytes.toString('utf8');
    const count = await page.$eval('#outputs input[type="number"]', (input) => Number(input.max));
    expect(count > 2, `${count} messages`);
    for (let i = 0; i < count; ++i) await page.click('button[data-pieces-of]');
    const copied = await page.evaluate(() => window.copied);
    expect(copied.length === count, `${copied.length} copies of ${count} messages`);
    // The summary comes first; every message is a code block, the lines' in colour.
    for (const [i, message] of copied.entries()) {
      expect(/^```(ansi)?\n/.test(message) && /```\n?$/.test(message), `not a code block: ${message.slice(0, 40)}`);
      if (i === 0) expect(message.startsWith('```\nSession: '), `the first message is no summary: ${message.slice(0, 40)}`);
      expect([...message.trimEnd()].length <= 2000, `a message of ${[...message].length} characters`);
    }
    expect(copied.join('\n\n') === whole, 'the messages are not the document');
    await page.close();
  });

  await check('a capture picked before the converter is up', async () => {
    const page = await open(browser, pageUrl, { offline: true, wait: false });
    const result = await convert(page, { capture: fight });
    expect(result.state === 'converted', result.status);
    await page.close();
  });

  await check('a capture dropped on the page with its rule files', async () => {
    const page = await open(browser, pageUrl, { offline: true });
    const dir = path.join(fixtures, 'fight');
    const files = ['capture.txt', 'data.txt', 'QVZdata.txt'].map((name) => ({ name, bytes: [...fs.readFileSync(path.join(dir, name))] }));
    await page.evaluate((files) => {
      const transfer = new DataTransfer();
      for (const file of files) transfer.items.add(new File([new Uint8Array(file.bytes)], file.name));
      document.querySelector('#drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    }, files);
    const result = await finished(page);
    expect(result.state === 'converted', result.status);
    expect(/your data\.txt and QVZdata\.txt/.test(result.rulesUsed), result.rulesUsed);
    const got = await download(browser, page);
    const cli = commandLine(program, { capture: path.join(dir, 'capture.txt'), dataTxt: path.join(dir, 'data.txt'), qvzTxt: path.join(dir, 'QVZdata.txt') });
    expect(got.bytes.equals(cli.bytes), 'differs from the command line');
    await page.close();
  });

  // A capture large enough for the page's helpers, who examine its lines beforehand in pieces
  // they read from the file themselves: the same bytes as the command line in every form, with
  // either line end, and with a byte 26 that ends it in the middle of a piece.
  const mixed = Buffer.concat(['charts', 'explain', 'fight', 'page', 'posts', 'report', 'session', 'starter']
    .map((fixture) => fs.readFileSync(path.join(fixtures, fixture, 'capture.txt'))));
  const pieces = Buffer.concat(Array(Math.ceil(2.5e6 / mixed.length)).fill(mixed));
  const withLf = Buffer.from(pieces.toString('latin1').replace(/\r\n/g, '\n'), 'latin1');
  const ended = Buffer.from(pieces);
  ended[Math.floor(ended.length * 0.6)] = 0x1a;
  // The same lines as a terminal's stream: a prompt wiped before each, colours around it, and now
  // and then a title whose LFs end no line, as long as a window the helpers look in.
  const title = `\x1b]0;${'a title\n'.repeat(8192)}\x07`;
  const stream = Buffer.from(pieces.toString('latin1').split('\r\n').map((line, i) =>
    `${i % 5000 === 4999 ? title : ''}[HP=40/MA=10]:\x1b[79D\x1b[K\x1b[1;31m${line}\x1b[0m\r\n`).join(''), 'latin1');
  const sessionRules = path.join(fixtures, 'session', 'data.txt');
  const helped = [
    ...['', '--forum', '--format page', '--format bbcode', '--format discord', '--explain', '--report json']
      .map((options) => ({ label: `CR LF, ${options || 'classic HTML'}`, bytes: pieces, options })),
    { label: 'LF, classic HTML', bytes: withLf, options: '' },
    { label: 'LF, the modern page', bytes: withLf, options: '--format page' },
    { label: 'a byte 26 in the middle', bytes: ended, options: '' },
    { label: 'a terminal stream, classic HTML', bytes: stream, options: '' },
    { label: 'a terminal stream, the modern page', bytes: stream, options: '--format page' },
  ];
  for (const h of helped) {
    await check(`examined beforehand by the helpers: ${h.label}`, async () => {
      const page = await open(browser, pageUrl, { offline: true });
      const c = { label: h.label, capture: file('capture.txt', h.bytes), dataTxt: sessionRules, qvzTxt: null, options: h.options };
      const { result } = await sameAsCommandLine(browser, page, c);
      expect(result.timing.examinedLines > 0, `no lines examined beforehand (${JSON.stringify(result.timing)})`);
      await page.close();
    });
  }

  // A capture of some 25 MB: progress while it converts, a page that answers all along, a
  // preview of its start, the same document as the command line; then Cancel on a second run.
  const lines = fs.readFileSync(fight);
  const large = file('large.txt', Buffer.concat(Array(Math.ceil(25e6 / lines.length)).fill(lines)));
  await check('a large capture: progress, a responsive page, the same bytes, and Cancel', async () => {
    const page = await open(browser, pageUrl, { offline: true });
    // The longest the page's own thread goes without running a timer.
    await page.evaluate(() => {
      window.longestGap = 0;
      let last = performance.now();
      setInterval(() => {
        const now = performance.now();
        window.longestGap = Math.max(window.longestGap, now - last);
        last = now;
      }, 20);
    });
    await (await page.$('#capture')).uploadFile(large);
    await page.waitForFunction(() => document.querySelector('#progress').value > 0.1, { timeout: 30000 });
    const result = await finished(page);
    expect(result.state === 'converted', result.status);
    expect(result.notes.some((note) => /The preview shows the first/.test(note)), 'no note on the cut preview');
    const gap = await page.evaluate(() => window.longestGap);
    expect(gap < 1000, `the page stood still for ${Math.round(gap)} ms`);
    const got = await download(browser, page);
    const cli = commandLine(program, { capture: large, dataTxt: starter });
    expect(got.bytes.equals(cli.bytes), 'the large document differs from the command line\'s');
    console.log(`   ${(fs.statSync(large).size / 1e6).toFixed(1)} MB: ${result.timing.convertMs} ms converting in the page ` +
      `(${result.timing.pageMs} ms until shown), ${cli.ms.toFixed(0)} ms on the command line; longest stall ${Math.round(gap)} ms`);

    // Another run, of a capture four times as large, cancelled halfway: its worker must end,
    // and the helpers it started with it. The converter is held halfway: only ending it ends it.
    const larger = file('larger.txt', Buffer.concat(Array(4).fill(fs.readFileSync(large))));
    const halfway = await holdHalfway(page);
    await (await page.$('#capture')).uploadFile(larger);
    await within(halfway.reached, 60000, 'the converter never got halfway through the capture');
    const running = await page.evaluate(() => document.body.dataset.state);
    expect(running === 'running', `the page is ${running} while its converter is halfway`);
    const converting = page.workers();
    expect(converting.length > 1, `${converting.length} workers`);
    const ended = new Promise((resolve) => {
      const left = new Set(converting);
      page.on('workerdestroyed', (worker) => {
        left.delete(worker);
        if (left.size === 0) resolve();
      });
    });
    await page.click('#cancel');
    await within(ended, 20000, 'a worker of the conversion still runs after Cancel');
    const cancelled = await page.evaluate(() => ({
      state: document.body.dataset.state,
      status: document.querySelector('#status').textContent,
      progress: document.querySelector('#progress').hidden,
      outputs: document.querySelectorAll('#outputs .name').length,
    }));
    expect(cancelled.state === 'cancelled' && /^Cancelled/.test(cancelled.status) && cancelled.progress, JSON.stringify(cancelled));
    expect(cancelled.outputs === 0, 'a cancelled run shows a result');
    expect(await page.evaluate(() => document.activeElement.id) === 'again', 'the focus is not on Convert again');
    // The converter is ready again at once.
    await page.click('#again');
    const again = await finished(page);
    expect(again.state === 'converted', again.status);
    await page.close();
  });

  // axe-core on the page with a result, in the light and the dark colour scheme: contrast,
  // labels, names, roles. The converted document in its frame is the document's own affair.
  const axe = fs.readFileSync(path.join(root, 'tests', 'tools', 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
  for (const scheme of ['light', 'dark']) {
    await check(`accessibility of the page, ${scheme}`, async () => {
      const page = await open(browser, pageUrl, { offline: true });
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      const result = await convert(page, { capture: fight });
      expect(result.state === 'converted', result.status);
      await page.evaluate(axe);
      const violations = await page.evaluate(async () => (await window.axe.run(document, { iframes: false })).violations
        .map((v) => `${v.id}: ${v.nodes.map((node) => node.target.join(' ')).join(', ')}`));
      expect(violations.length === 0, violations.join('; '));
      await page.close();
    });
  }

  // Following: a capture picked through the File System Access picker (here one the test holds,
  // whose file it makes grow) is converted again once it changed, into the command line's bytes
  // of it as it stands; Stop ends it. Without the picker the page says why there is no following.
  const follower = async (picker) => {
    const page = await browser.newPage();
    page.errors = [];
    page.on('pageerror', (error) => page.errors.push(error.message));
    if (picker) {
      await page.evaluateOnNewDocument(() => {
        window.followed = { parts: [], modified: 1 };
        window.showOpenFilePicker = async () => [{
          getFile: async () => new File(window.followed.parts, 'live.txt', { lastModified: window.followed.modified }),
        }];
      });
    } else {
      await page.evaluateOnNewDocument(() => { delete window.showOpenFilePicker; });
    }
    await page.goto(pageUrl, { waitUntil: 'load' });
    await page.waitForSelector('#controls input', { timeout: 20000 });
    return page;
  };
  await check('following a capture as it grows', async () => {
    const page = await follower(true);
    const lines = fs.readFileSync(fight).toString('latin1').split('\r\n');
    const first = lines.slice(0, 5).join('\r\n') + '\r\n';
    const grown = lines.join('\r\n');
    const dataTxt = path.join(fixtures, 'fight', 'data.txt');
    await (await page.$('#data-txt')).uploadFile(dataTxt);
    const grow = (text) => page.evaluate((text) => {
      window.followed.parts = [text];
      window.followed.modified += 1;
    }, text);
    await grow(first);
    await page.click('#follow');
    for (const [text, times] of [[first, 1], [grown, 2]]) {
      if (times > 1) await grow(text);
      await page.waitForFunction((times) => document.querySelector('#follow-state').textContent.includes(`converted ${times} time`), { timeout: 20000 }, times);
      const result = await finished(page);
      expect(result.state === 'converted', result.status);
      const got = await download(browser, page);
      const cli = commandLine(program, { capture: file('live.txt', Buffer.from(text, 'latin1')), dataTxt, name: 'live.txt' });
      expect(got.bytes.equals(cli.bytes), `update ${times}: ${got.bytes.length} bytes differ from the command line's ${cli.bytes.length}`);
    }
    await page.click('#follow-stop');
    expect(await page.$eval('#follow-stop', (b) => b.hidden), 'Stop following still shown');
    expect(await page.$eval('#follow-state', (s) => s.textContent) === 'Not following.', 'still following');
    expect(page.errors.length === 0, page.errors.join(' | '));
    await page.close();
  });
  await check('no following without File System Access, with a word why', async () => {
    const page = await follower(false);
    expect(await page.$eval('#follow', (b) => b.hidden), 'Follow offered');
    const said = await page.$eval('#follow-state', (s) => s.textContent);
    expect(/needs a browser that lets a page read a file again/.test(said), said);
    await page.close();
  });

  await check('screenshots at 1,280 and 400 pixels wide', async () => {
    fs.mkdirSync(shots, { recursive: true });
    for (const width of [1280, 400]) {
      const page = await open(browser, pageUrl, { offline: true, width, height: 900 });
      const result = await convert(page, { capture: fight, dataTxt: path.join(fixtures, 'fight', 'data.txt'), qvzTxt: path.join(fixtures, 'fight', 'QVZdata.txt') });
      expect(result.state === 'converted', result.status);
      // All of the page in the window, so that the frame is painted too: once the preview is
      // loaded in it, and the page has drawn itself at its new size.
      const preview = await (await page.$('#frame')).contentFrame();
      await preview.waitForFunction(() => location.protocol === 'blob:' && document.readyState === 'complete', { timeout: 20000 });
      const height = await page.evaluate(() => document.documentElement.scrollHeight);
      await page.setViewport({ width, height });
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await page.screenshot({ path: path.join(shots, `page-${width}.png`) });
      await page.close();
    }
  });
} finally {
  await browser.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
console.log(`web: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
