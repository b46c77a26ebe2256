// The page's worker: puts the files of a run into the converter's memory, converts, and hands
// back every file the run wrote, as pieces of bytes the page takes over without a copy. It runs inside tavrixWorker() (converter.js), after
// the emscripten module TavrixModule. One run at a time; the page ends the worker to cancel one.
'use strict';

// Bytes of a file checked to tell text from something else.
const kSniffBytes = 64 * 1024;
// A file is read into the converter's memory in slices of this size, several at a time: the
// browser reads them side by side, in about half the time of reading them in turn.
const kSliceBytes = 4 * 1024 * 1024;
const kSlicesAtOnce = 6;
const kLargestFile = 2 ** 31;
const kProgressEveryMs = 100;

// What a run writes is gathered in pieces of this size.
const kPartBytes = 8 * 1024 * 1024;

// The module, with the hooks the converter calls as a run goes (glue.cpp).
const hooks = {
  outputs: new Map(),
  onCreate(fd, path) {
    hooks.outputs.set(fd, { path, parts: [], bytes: 0, room: 0 });
  },
  // bytes is a view of the converter's memory, good only until it returns: copied at once.
  onWrite(fd, bytes) {
    const output = hooks.outputs.get(fd);
    let from = 0;
    while (from < bytes.length) {
      if (output.room === 0) {
        output.parts.push(new Uint8Array(Math.max(kPartBytes, bytes.length - from)));
        output.room = output.parts[output.parts.length - 1].length;
      }
      const part = output.parts[output.parts.length - 1];
      const n = Math.min(output.room, bytes.length - from);
      part.set(bytes.subarray(from, from + n), part.length - output.room);
      output.room -= n;
      from += n;
      output.bytes += n;
    }
  },
  // A write into what was written already (a post's part line once the posts are counted).
  onWriteAt(fd, bytes, offset) {
    const output = hooks.outputs.get(fd);
    let at = offset;
    let from = 0;
    for (const part of output.parts) {
      if (from >= bytes.length) break;
      if (at >= part.length) {
        at -= part.length;
        continue;
      }
      const n = Math.min(part.length - at, bytes.length - from);
      part.set(bytes.subarray(from, from + n), at);
      from += n;
      at = 0;
    }
  },
  // A document is written under a temporary name, then takes its own; one given up is removed.
  onRename(from, to) {
    for (const output of hooks.outputs.values()) {
      if (output.path === from) output.path = to;
    }
  },
  onRemove(path) {
    for (const [fd, output] of hooks.outputs) {
      if (output.path === path) hooks.outputs.delete(fd);
    }
  },
  lastProgress: 0,
  job: 0,
  onProgress(done, total) {
    const now = performance.now();
    if (done < total && now - hooks.lastProgress < kProgressEveryMs) return;
    hooks.lastProgress = now;
    postMessage({ type: 'progress', job: hooks.job, stage: 'convert', done, total });
  },
};

// The worker the page starts converts; it starts helpers of its own, this same script under
// the name kHelperName, which examine pieces of a capture's lines for it beforehand, side by side
// (they share no memory with it: each piece and its findings are handed over whole). As many
// as the cores leave beside the converting worker, one at the least and kMostHelpers at the most.
// A capture of fewer than kHelpFromBytes is done without them, and so is one of more than
// kHelpUpToBytes, whose pieces and findings would take the memory its document needs.
const kHelperName = 'tavrix-helper';
const kMostHelpers = 6;
const kHelpFromBytes = 1024 * 1024;
const kHelpUpToBytes = 256 * 1024 * 1024;
// Of the capture's file: its first bytes, which settle how it is read, and the window in which a
// piece's start is looked for.
const kHeadBytes = 64 * 1024;
const kWindowBytes = 64 * 1024;
const isHelper = self.name === kHelperName;

const moduleReady = TavrixModule(hooks).then((module) => {
  const started = performance.now();
  if (isHelper) module._tavrix_warm_up_helper();
  else module._tavrix_warm_up();
  return { module, warmUpMs: performance.now() - started };
});

// The helpers that came up; those that could not are done without.
function startHelpers() {
  const wanted = Math.min(kMostHelpers, Math.max(1, (navigator.hardwareConcurrency || 2) - 1));
  let source;
  try {
    source = URL.createObjectURL(new Blob([`(${tavrixWorker.toString()})();`], { type: 'text/javascript' }));
  } catch {
    return Promise.resolve([]);
  }
  const starting = Array.from({ length: wanted }, () => new Promise((resolve) => {
    let worker;
    try {
      worker = new Worker(source, { name: kHelperName });
    } catch {
      resolve(null);
      return;
    }
    // What the helper owes of its piece of the run job: its bytes, as soon as it has read them,
    // and then the findings of its lines. What comes of an earlier run is not taken.
    const helper = { worker, job: 0, bytes: null, findings: null };
    const settle = (what, value) => {
      const done = helper[what];
      helper[what] = null;
      if (done) done(value);
    };
    worker.onmessage = (event) => {
      const message = event.data;
      if (message.type === 'ready') {
        resolve(helper);
      } else if (message.job === helper.job && message.type === 'bytes') {
        settle('bytes', message.bytes);
      } else if (message.job === helper.job && message.type === 'examined') {
        settle('bytes', null); // a helper that failed before it read its piece
        settle('findings', message);
      }
    };
    worker.onerror = () => {
      resolve(null);
      helper.broken = true;
      settle('bytes', null);
      settle('findings', { ok: false });
    };
  }));
  return Promise.all(starting).then((helpers) => helpers.filter(Boolean));
}

const helpersReady = isHelper ? Promise.resolve([]) : startHelpers();
const ready = moduleReady.then(async ({ module, warmUpMs }) => {
  const helpers = await helpersReady;
  if (isHelper) {
    postMessage({ type: 'ready' });
  } else {
    postMessage({
      type: 'ready',
      description: JSON.parse(module.UTF8ToString(module._tavrix_describe())),
      warmUpMs,
      helpers: helpers.length,
    });
  }
  return module;
});
ready.catch((error) => postMessage({ type: 'broken', message: String(error) }));

function withString(module, text, use) {
  const size = module.lengthBytesUTF8(text) + 1;
  const at = module._malloc(size);
  module.stringToUTF8(text, at, size);
  try {
    return use(at);
  } finally {
    module._free(at);
  }
}

// What the first bytes of a file tell of it.
function sniff(bytes) {
  let nul = -1;
  let control = 0;
  let cr = 0;
  let lf = 0;
  for (let i = 0; i < bytes.length; ++i) {
    const b = bytes[i];
    if (b === 13) ++cr;
    else if (b === 10) ++lf;
    else if (b === 0) {
      if (nul < 0) nul = i;
    } else if (b < 32 && b !== 9 && b !== 27 && b !== 26 && b !== 8 && b !== 7 && b !== 12) {
      ++control;
    }
  }
  const text = nul < 0 && control * 20 <= bytes.length;
  return { text, nul, control, cr, lf };
}

function notText(what, found) {
  return found.nul >= 0
    ? `${what} holds zero bytes (the first at byte ${found.nul + 1}), which no text file holds`
    : `${what} is mostly control bytes, which no text file is`;
}

// Copies a file into the converter's memory for the slot (glue.cpp's tavrix_put); gives the
// first bytes of it, or null when there was no memory for it.
// The pieces the helpers read (startExamining) come from them; the rest is read here.
async function put(module, slot, name, file, job, pieces = []) {
  // Sizes reach the converter as 32-bit numbers, and half its memory is as much as a file may take.
  if (file.size >= kLargestFile) return null;
  const at = withString(module, name, (namePointer) => module._tavrix_put(slot, namePointer, file.size)) >>> 0;
  if (at === 0 && file.size > 0) return null;
  let done = 0;
  const copy = (bytes, offset) => {
    // The memory's current view: nothing grows it while the file is read, but it may have
    // grown since the last file.
    module.HEAPU8.set(bytes, at + offset);
    done += bytes.length;
    if (slot === 0) postMessage({ type: 'progress', job, stage: 'read', done, total: file.size });
  };
  const left = [];
  await Promise.all(pieces.map(async (piece) => {
    const bytes = await piece.bytes;
    if (bytes && bytes.byteLength === piece.to - piece.from) copy(new Uint8Array(bytes), piece.from);
    else left.push([piece.from, piece.to]);
  }));
  if (pieces.length === 0) left.push([0, file.size]);
  const slices = left.flatMap(([from, to]) => {
    const some = [];
    for (let offset = from; offset < to; offset += kSliceBytes) some.push([offset, Math.min(to, offset + kSliceBytes)]);
    return some;
  });
  const reader = async () => {
    while (slices.length) {
      const [from, to] = slices.shift();
      copy(new Uint8Array(await file.slice(from, to).arrayBuffer()), from);
    }
  };
  await Promise.all(Array.from({ length: kSlicesAtOnce }, reader));
  return module.HEAPU8.slice(at, at + Math.min(file.size, kSniffBytes));
}

// The rule files of a run by their slots in the converter (glue.cpp's tavrix_put); null for one
// not given.
function ruleSlots(job) {
  return [[1, 'data.txt', job.dataTxt], [2, 'QVZdata.txt', job.qvzTxt]];
}

// The pieces of an output, the last one cut to what was written into it.
function finishedParts(output) {
  const parts = output.parts;
  if (parts.length) parts[parts.length - 1] = parts[parts.length - 1].subarray(0, parts[parts.length - 1].length - output.room);
  return parts;
}

function concatenated(parts) {
  const bytes = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  return bytes;
}

// The fights of a session report: each one's number, first line, its players' damage and the
// experience it gave. A CSV report has a row per player of each fight, the fight's columns first.
function fightsOf(text, csv) {
  try {
    if (!csv) {
      return (JSON.parse(text).fights || []).map((fight) => ({
        number: fight.number,
        firstLine: fight.first_line,
        experience: fight.experience,
        damage: (fight.players || []).reduce((sum, player) => sum + player.total_damage, 0),
      }));
    }
    const rows = text.split('\r\n').filter(Boolean).map(csvFields);
    const header = rows.shift();
    const column = (name) => header.indexOf(name);
    const fights = [];
    for (const row of rows) {
      if (row[column('scope')] !== 'fight') continue;
      const number = Number(row[column('fight')]);
      if (!fights.length || fights[fights.length - 1].number !== number) {
        fights.push({ number, firstLine: Number(row[column('first_line')]), experience: Number(row[column('experience')]), damage: 0 });
      }
      fights[fights.length - 1].damage += Number(row[column('total_damage')]) || 0;
    }
    return fights;
  } catch {
    return null;
  }
}

// One record of a CSV file (RFC 4180): a field in double quotes may hold commas and quotes.
function csvFields(line) {
  const fields = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < line.length; ++i) {
    const c = line[i];
    if (quoted) {
      if (c === '"' && line[i + 1] === '"') { field += c; ++i; } else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') { fields.push(field); field = ''; } else field += c;
  }
  fields.push(field);
  return fields;
}

function noMemory(capture) {
  return `The browser has no memory left for converting ${capture.name} (${megabytes(capture.size)}). ` +
    'The command line tavrix2html converts captures of any size.';
}

// The rule check of the rule files given (the starter rules when none are), as --check-rules
// writes it.
async function checkRules(job) {
  const module = await ready;
  module._tavrix_reset();
  let rules = 0;
  for (const [slot, name, file] of ruleSlots(job)) {
    if (!file) continue;
    if (!(await put(module, slot, name, file, job.job))) return { type: 'checked', job: job.job, ok: false, text: `${name} is too large for the page's memory.` };
    ++rules;
  }
  if (rules === 0) module._tavrix_starter();
  return { type: 'checked', job: job.job, ok: true, starter: rules === 0, text: module.UTF8ToString(module._tavrix_check_rules()) };
}

function megabytes(bytes) {
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

async function convert(job) {
  const module = await ready;
  const started = performance.now();
  hooks.job = job.job;
  hooks.outputs.clear();
  module._tavrix_reset();
  const notes = [];
  const fail = (message) => ({ type: 'done', job: job.job, ok: false, message, notes });

  // The rule files first: one that is no text is not used, and nothing is converted.
  const rules = [];
  for (const [slot, ruleName, file] of ruleSlots(job)) {
    if (!file) continue;
    const what = file.name === ruleName ? ruleName : `${ruleName} (${file.name})`;
    const head = await put(module, slot, ruleName, file, job.job);
    if (!head) return fail(`${what} is too large for the page's memory.`);
    const found = sniff(head);
    if (!found.text) {
      return fail(`${notText(what, found)}: it is not a rule file. Pick your rule file again, or remove it.`);
    }
    // Its lines end as its first line end says, CR LF or LF alike.
    if (file.size === 0) notes.push(`${what} is empty: it adds no rules.`);
    rules.push({ name: ruleName, file: file.name, bytes: file.size });
  }
  const starter = rules.length === 0;
  if (starter) module._tavrix_starter();

  const capture = job.capture;
  const examining = performance.now();
  const pieces = await startExamining(module, job);
  const reading = performance.now();
  const head = await put(module, 0, capture.name, capture, job.job, pieces);
  if (!head) {
    return fail(`${capture.name} (${megabytes(capture.size)}) is too large for the page's memory. ` +
      'The command line tavrix2html converts captures of any size.');
  }
  // What the capture holds is told of once it is converted: a run that fails says only why.
  const found = sniff(head);
  const afterwards = [];
  if (capture.size === 0) {
    afterwards.push(`${capture.name} is empty: the document holds no game text.`);
  } else if (!found.text) {
    afterwards.push(`${notText(capture.name, found)}: it does not look like a capture of a game ` +
      'session. It was converted all the same; pick the text file your game client saved.');
  }

  const taking = performance.now();
  const helped = await takeExamined(module, pieces);

  const converting = performance.now();
  const converted = withString(module, job.settings, (settings) => module._tavrix_convert(settings)) === 1;
  const finished = performance.now();
  const outcome = JSON.parse(module.UTF8ToString(module._tavrix_outcome()));
  const base = { type: 'done', job: job.job, rules, starter, notes, outcome };
  if (!converted) {
    const message = module.UTF8ToString(module._tavrix_message());
    if (message === 'Out of memory') return { ...base, ok: false, message: noMemory(capture) };
    return { ...base, ok: false, message };
  }
  notes.push(...afterwards);
  // What the command line warns of.
  if (outcome.endMarkAt !== null) {
    notes.push(`The end-of-file mark (byte 26) at offset ${outcome.endMarkAt} ends the conversion; ` +
      'the bytes after it are not converted.');
  }
  if (outcome.unlistedCasters) notes.push(`${outcome.unlistedCasters}.`);
  const figures = module.UTF8ToString(module._tavrix_figures());
  const documentPath = module.UTF8ToString(module._tavrix_document());
  // The document first, then whatever else the run wrote, in the order it was created.
  const outputs = [...hooks.outputs.values()]
    .sort((a, b) => (b.path === documentPath) - (a.path === documentPath))
    .map((output) => {
      const name = output.path.slice(output.path.lastIndexOf('/') + 1);
      const html = /\.html?$/i.test(name);
      return {
        name,
        html,
        bytes: output.bytes,
        parts: finishedParts(output),
      };
    });
  hooks.outputs.clear();
  // The capture's fights, from the run's own report or from the one asked for.
  let fights = null;
  if (figures) {
    fights = fightsOf(figures, false);
  } else {
    const report = outputs.find((output) => /\.report\.(json|csv)$/.test(output.name));
    if (report) fights = fightsOf(new TextDecoder().decode(concatenated(report.parts)), /csv$/.test(report.name));
  }
  return {
    ...base,
    ok: true,
    fights,
    outputs,
    timing: {
      startMs: reading - examining,
      readMs: taking - reading,
      waitMs: converting - taking,
      examinedLines: helped,
      helpers: (await helpersReady).length,
      convertMs: finished - converting,
      outputMs: performance.now() - finished,
      totalMs: performance.now() - started,
    },
  };
}

// The capture's lines, examined beforehand by the helpers in pieces of whole lines, each piece
// read from the capture's file by its helper while the capture is read in here: the pieces start
// at line starts found in windows of the file (glue.cpp's tavrix_line_ends). Gives the pieces in
// order, each with the promise of its bytes and of its lines' findings, or none when the capture
// is not examined so.
async function startExamining(module, job) {
  const helpers = (await helpersReady).filter((helper) => !helper.broken);
  const size = job.capture.size;
  if (helpers.length === 0 || size < kHelpFromBytes || size > kHelpUpToBytes) return [];
  const head = new Uint8Array(await job.capture.slice(0, kHeadBytes).arrayBuffer());
  const headAt = module._tavrix_piece(head.length) >>> 0;
  if (headAt === 0) return [];
  module.HEAPU8.set(head, headAt);
  const ends = withString(module, job.settings, (settings) => module._tavrix_line_ends(settings));
  if (ends <= 0) return [];
  const targets = Array.from({ length: helpers.length - 1 }, (_, k) => Math.floor((size / helpers.length) * (k + 1)));
  const windows = await Promise.all(targets.map((target) => job.capture.slice(target - 1, target - 1 + kWindowBytes).arrayBuffer()));
  const starts = [0];
  windows.forEach((bytes, k) => {
    const at = module._tavrix_piece(bytes.byteLength) >>> 0;
    if (at === 0) return;
    module.HEAPU8.set(new Uint8Array(bytes), at);
    const start = module._tavrix_line_start(ends);
    if (start >= 0 && targets[k] - 1 + start > starts[starts.length - 1] && targets[k] - 1 + start < size) {
      starts.push(targets[k] - 1 + start);
    }
  });
  starts.push(size);
  return starts.slice(0, -1).map((from, h) => {
    const helper = helpers[h];
    helper.job = job.job;
    const piece = {
      from,
      to: starts[h + 1],
      bytes: new Promise((resolve) => { helper.bytes = resolve; }),
      findings: new Promise((resolve) => { helper.findings = resolve; }),
    };
    helper.worker.postMessage({
      type: 'examine',
      job: job.job,
      settings: job.settings,
      dataTxt: job.dataTxt,
      qvzTxt: job.qvzTxt,
      capture: job.capture,
      from,
      to: piece.to,
      ends,
    });
    return piece;
  });
}

// The findings of the helpers' pieces, in order, taken for the run: how many of the capture's
// first lines they are of (up to the piece of a helper that failed).
async function takeExamined(module, pieces) {
  const size = module._tavrix_finding_bytes();
  for (const piece of pieces) {
    const { ok, count, findings, sizes } = await piece.findings;
    if (!ok || findings.byteLength !== count * size || sizes.length !== count) break;
    const before = module._tavrix_examined_count();
    if (module._tavrix_take_more(count) !== 1) break;
    module.HEAPU8.set(new Uint8Array(findings), (module._tavrix_examined_findings() >>> 0) + before * size);
    module.HEAPU32.set(sizes, (module._tavrix_examined_sizes() >>> 0) / 4 + before);
  }
  return module._tavrix_examined_count();
}

// A helper's part: examines a piece of a capture's lines as the converting worker's run would,
// with the same rule files, and hands back each line's finding and size.
async function examinePiece(job) {
  const module = await ready;
  module._tavrix_reset();
  let rules = 0;
  for (const [slot, name, file] of ruleSlots(job)) {
    if (!file) continue;
    if (!(await put(module, slot, name, file, 0))) return { ok: false };
    ++rules;
  }
  if (rules === 0) module._tavrix_starter();
  let bytes = null;
  try {
    bytes = new Uint8Array(await job.capture.slice(job.from, job.to).arrayBuffer());
  } finally {
    // The converting worker takes the piece's bytes for the capture's, or reads them itself.
    const at = bytes && bytes.length === job.to - job.from ? module._tavrix_piece(bytes.length) >>> 0 : 0;
    if (at !== 0) module.HEAPU8.set(bytes, at);
    postMessage({ type: 'bytes', job: job.job, bytes: bytes && bytes.buffer }, bytes ? [bytes.buffer] : []);
    if (at === 0) bytes = null;
  }
  if (!bytes) return { ok: false };
  const count = withString(module, job.settings, (settings) => module._tavrix_examine_piece(settings, job.ends));
  if (count < 0) return { ok: false };
  const size = module._tavrix_finding_bytes();
  const found = module._tavrix_found() >>> 0;
  const findings = module.HEAPU8.slice(found, found + count * size);
  const sizes = module.HEAPU32.slice((module._tavrix_found_sizes() >>> 0) / 4, (module._tavrix_found_sizes() >>> 0) / 4 + count);
  return { ok: true, count, findings: findings.buffer, sizes };
}

// A helper takes its pieces one after the other, each to its end.
let helperQueue = Promise.resolve();

onmessage = async (event) => {
  if (isHelper) {
    helperQueue = helperQueue.then(async () => {
      let reply;
      try {
        reply = await examinePiece(event.data);
      } catch {
        reply = { ok: false };
      }
      postMessage({ type: 'examined', job: event.data.job, ...reply }, reply.ok ? [reply.findings, reply.sizes.buffer] : []);
    });
    return;
  }
  const job = event.data;
  if (job.type === 'check') {
    try {
      postMessage(await checkRules(job));
    } catch (error) {
      postMessage({ type: 'checked', job: job.job, ok: false, text: `The rule check stopped: ${error}` });
    }
    return;
  }
  let reply;
  try {
    reply = await convert(job);
  } catch (error) {
    // Whatever got out of the converter (it ends its own failures with their messages): most
    // likely no memory left for the document. The page starts a fresh worker after it.
    let message = `The converter stopped: ${error}`;
    if (error instanceof RangeError || (error && /memory/i.test(error.message || ''))) {
      message = noMemory(job.capture);
    } else if (error && (error.name === 'NotReadableError' || error.name === 'NotFoundError')) {
      message = 'A file could not be read: it was changed, moved or removed since it was chosen. Choose it again.';
    }
    reply = { type: 'done', job: job.job, ok: false, message, notes: [], broken: true };
  }
  const pieces = (reply.outputs || []).flatMap((output) => output.parts.map((part) => part.buffer));
  postMessage(reply, pieces);
};
