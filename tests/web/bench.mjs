// Times the conversion of captures in the web page (in Chromium, timed in the page: from the run
// handed to the worker to the result shown) against the command line's (the whole process), with
// the same rule folder and the default options. The two take turns, ROUNDS times for each capture,
// so that a busy spell of the machine falls on both; the medians count. Exits 1 when the page
// takes more than three times as long on any capture.
//
//   node tests/web/bench.mjs PROGRAM PAGE_DIR RULE_FOLDER ROUNDS CAPTURE...
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { pathToFileURL } from 'node:url';

import { convert, launch, open, temporaryFolder } from './browser.mjs';

const [program, pageDir, rules, roundsArgument, ...captures] = process.argv.slice(2);
const rounds = Number(roundsArgument || 5);
const out = temporaryFolder('tavrix-bench-');
const url = pathToFileURL(path.join(path.resolve(pageDir), 'index.html')).href;
const rule = (name) => (fs.existsSync(path.join(rules, name)) ? path.join(rules, name) : null);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

let worst = 0;
const browser = await launch();
try {
  for (const capture of captures) {
    const cli = [];
    const page = [];
    for (let i = 0; i < rounds; ++i) {
      const started = process.hrtime.bigint();
      const run = spawnSync(program, ['--rules', rules, '-o', path.join(out, 'out.html'), capture]);
      cli.push(Number(process.hrtime.bigint() - started) / 1e6);
      if (run.status !== 0) throw new Error(`the command line failed: ${run.stderr}`);

      // A fresh page each round, ready before the clock starts, as a user's would be.
      const tab = await open(browser, url, { offline: true });
      const result = await convert(tab, { capture, dataTxt: rule('data.txt'), qvzTxt: rule('QVZdata.txt'), timeout: 600000 });
      if (result.state !== 'converted') throw new Error(result.status);
      page.push(result.timing);
      await tab.close();
    }
    const pick = (what) => median(page.map((timing) => timing[what]));
    const mb = (fs.statSync(capture).size / 1048576).toFixed(1);
    console.log(`${path.basename(capture)}: ${mb} MB, ${rounds} rounds`);
    console.log(`  command line: ${median(cli).toFixed(0)} ms (${cli.map((t) => t.toFixed(0)).join(' ')})`);
    console.log(`  page: ${pick('pageMs').toFixed(0)} ms (${page.map((t) => t.pageMs.toFixed(0)).join(' ')}); in the worker ` +
      `${pick('startMs').toFixed(0)} starting ${pick('helpers')} helpers on ${pick('examinedLines')} lines, ${pick('readMs').toFixed(0)} ` +
      `reading the capture in, ${pick('waitMs').toFixed(0)} waiting for the helpers, ${pick('convertMs').toFixed(0)} converting, ` +
      `${pick('outputMs').toFixed(0)} handing the documents on; ${(pick('pageMs') - pick('totalMs')).toFixed(0)} between the page and the worker`);
    const ratio = pick('pageMs') / median(cli);
    console.log(`  page / command line: ${ratio.toFixed(2)}`);
    worst = Math.max(worst, ratio);
  }
} finally {
  await browser.close();
  fs.rmSync(out, { recursive: true, force: true });
}
process.exit(worst <= 3 ? 0 : 1);
