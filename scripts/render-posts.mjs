// Renders a BBCode document and a Discord document side by side in headless Chromium and saves a
// screenshot: the BBCode through @bbob/html with @bbob/preset-html5 (after escaping HTML, as a
// forum does), on a light post that sets its text as forums do (white-space: normal, so that runs
// of blanks collapse outside [code], which is why columns go there); the Discord messages as dark code blocks whose SGR codes are drawn
// in Discord's ANSI colours.
//
//   node scripts/render-posts.mjs BBCODE DISCORD OUT.png
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const tools = join(dirname(fileURLToPath(import.meta.url)), '..', 'tests', 'tools');
const require = createRequire(join(tools, 'package.json'));
const bbobHtml = require('@bbob/html').default;
const html5 = require('@bbob/preset-html5').default;
const puppeteer = require('puppeteer-core');

const [bbcodePath, discordPath, png] = process.argv.slice(2);
const escape = (s) => s.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;');

// Line ends become breaks outside code blocks, as forums make them.
const bbcode = bbobHtml(escape(readFileSync(bbcodePath, 'utf8')), html5(), {
  contextFreeTags: ['code'],
})
  .split(/(<pre>[\s\S]*?<\/pre>)/)
  .map((part, i) => (i % 2 ? part : part.replaceAll('\n', '<br>\n')))
  .join('');

// Discord's shades of the eight colours, 30 to 37.
const ansi = ['#4f545c', '#dc322f', '#859900', '#b58900', '#268bd2', '#d33682', '#2aa198', '#ffffff'];
function drawn(content) {
  let out = '';
  let fg = null;
  let bold = false;
  let open = false;
  for (const part of content.split(/(\x1b\[[0-9;]*m)/)) {
    const sgr = /^\x1b\[([0-9;]*)m$/.exec(part);
    if (!sgr) {
      if (part) out += escape(part);
      continue;
    }
    for (const p of sgr[1].split(';').map(Number)) {
      if (p === 0) [fg, bold] = [null, false];
      else if (p === 1) bold = true;
      else if (p >= 30 && p <= 37) fg = ansi[p - 30];
    }
    if (open) out += '</span>';
    out += `<span style="${fg ? `color:${fg};` : ''}${bold ? 'font-weight:bold;' : ''}">`;
    open = true;
  }
  return out + (open ? '</span>' : '');
}
const messages = [...readFileSync(discordPath, 'utf8').matchAll(/```ansi\n([\s\S]*?)```\n/g)]
  .map((m) => `<pre class="message">${drawn(m[1])}</pre>`)
  .join('\n');

const page = `<!DOCTYPE html><html><head><meta charset="utf-8"><style>
body { margin: 0; padding: 16px; background: #e9ebee; font: 14px sans-serif; }
section { margin-bottom: 16px; }
h1 { font-size: 15px; margin: 0 0 8px; }
.post { background: #fff; border: 1px solid #ccd; padding: 12px; white-space: normal; line-height: 1.4; }
.post pre { background: #f4f4f8; border: 1px solid #ddd; padding: 8px; overflow: hidden; font-size: 11px;
            white-space: pre; }
.discord { background: #313338; padding: 12px; border-radius: 6px; }
.message { background: #2b2d31; color: #dbdee1; border: 1px solid #1e1f22; border-radius: 4px;
           padding: 8px; margin: 0 0 12px; font: 12px/1.35 monospace; white-space: pre-wrap; }
</style></head><body>
<section><h1>BBCode, read by @bbob/html (html5 preset)</h1><div class="post">${bbcode}</div></section>
<section class="discord"><h1 style="color:#fff">Discord messages (ansi code blocks)</h1>${messages}</section>
</body></html>`;

const chromium = process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'])
  .toString().trim();
const profile = mkdtempSync(join(tmpdir(), 'render-posts-'));
const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--hide-scrollbars'];
// Chromium refuses to start as root without this; ordinary users keep its sandbox.
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
  userDataDir: profile });
try {
  const tab = await browser.newPage();
  await tab.setViewport({ width: 1000, height: 900 });
  await tab.setContent(page, { waitUntil: 'load' });
  await tab.screenshot({ path: png, fullPage: true });
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
console.log(png);
