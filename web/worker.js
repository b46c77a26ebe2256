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

const ready = TavrixModule(hooks).then((module) => {
  const started = performance.now();
  module._tavrix_warm_up();
  postMessage({
    type: 'ready',
    description: JSON.parse(module.UTF8ToString(module._tavrix_describe())),
    warmUpMs: performance.now() - started,
  });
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
async function put(module, slot, name, file, job) {
  // Sizes reach the converter as 32-bit numbers, and half its memory is as much as a file may take.
  if (file.size >= kLargestFile) return null;
  const at = withString(module, name, (namePointer) => module._tavrix_put(slot, namePointer, file.size)) >>> 0;
  if (at === 0 && file.size > 0) return null;
  let next = 0;
  let done = 0;
  const reader = async () => {
    while (next < file.size) {
      const offset = next;
      next += kSliceBytes;
      const slice = new Uint8Array(await file.slice(offset, offset + kSliceBytes).arrayBuffer());
      // The memory's current view: nothing grows it while the file is read, but it may have
      // grown since the last file.
      module.HEAPU8.set(slice, at + offset);
      done += slice.length;
      if (slot === 0) postMessage({ type: 'progress', job, stage: 'read', done, total: file.size });
    }
  };
  await Promise.all(Array.from({ length: kSlicesAtOnce }, reader));
  return module.HEAPU8.slice(at, at + Math.min(file.size, kSniffBytes));
}

// The pieces of an output, the last one cut to what was written into it.
function finishedParts(output) {
  const parts = output.parts;
  if (parts.length) parts[parts.length - 1] = parts[parts.length - 1].subarray(0, parts[parts.length - 1].length - output.room);
  return parts;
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
  for (const [slot, ruleName, file] of [[1, 'data.txt', job.dataTxt], [2, 'QVZdata.txt', job.qvzTxt]]) {
    if (!file) continue;
    const what = file.name === ruleName ? ruleName : `${ruleName} (${file.name})`;
    const head = await put(module, slot, ruleName, file, job.job);
    if (!head) return fail(`${what} is too large for the page's memory.`);
    const found = sniff(head);
    if (!found.text) {
      return fail(`${notText(what, found)}: it is not a rule file. Pick your rule file again, or remove it.`);
    }
    if (file.size === 0) notes.push(`${what} is empty: it adds no rules.`);
    else if (found.lf > 0 && found.cr === 0) {
      notes.push(`${what} has line ends of LF alone, so it is read as one single line and its rules ` +
        'will not match as meant. Save it with CR LF line ends (as Windows writes them).');
    }
    rules.push({ name: ruleName, file: file.name, bytes: file.size });
  }
  const starter = rules.length === 0;
  if (starter) module._tavrix_starter();

  const capture = job.capture;
  const reading = performance.now();
  const head = await put(module, 0, capture.name, capture, job.job);
  if (!head) {
    return fail(`${capture.name} (${megabytes(capture.size)}) is too large for the page's memory. ` +
      'The command line tavrix2html converts captures of any size.');
  }
  if (capture.size === 0) {
    notes.push(`${capture.name} is empty: the document holds no game text.`);
  } else {
    const found = sniff(head);
    if (!found.text) {
      notes.push(`${notText(capture.name, found)}: it does not look like a capture of a game ` +
        'session. It was converted all the same; pick the text file your game client saved.');
    }
  }

  const converting = performance.now();
  const converted = withString(module, job.settings, (settings) => module._tavrix_convert(settings)) === 1;
  const finished = performance.now();
  const base = { type: 'done', job: job.job, rules, starter, notes };
  if (!converted) {
    return { ...base, ok: false, message: module.UTF8ToString(module._tavrix_message()) };
  }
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
  return {
    ...base,
    ok: true,
    outputs,
    timing: {
      readMs: converting - reading,
      convertMs: finished - converting,
      outputMs: performance.now() - finished,
      totalMs: performance.now() - started,
    },
  };
}

onmessage = async (event) => {
  const job = event.data;
  let reply;
  try {
    reply = await convert(job);
  } catch (error) {
    // Whatever got out of the converter (it ends its own failures with their messages): most
    // likely no memory left for the document. The page starts a fresh worker after it.
    let message = `The converter stopped: ${error}`;
    if (error instanceof RangeError) {
      message = `The browser has no memory left for this conversion (${error.message}). ` +
        'The command line tavrix2html converts captures of any size.';
    } else if (error && error.name === 'NotReadableError') {
      message = 'A file could not be read: it was changed, moved or removed since it was chosen. Choose it again.';
    }
    reply = { type: 'done', job: job.job, ok: false, message, notes: [], broken: true };
  }
  const pieces = (reply.outputs || []).flatMap((output) => output.parts.map((part) => part.buffer));
  postMessage(reply, pieces);
};
