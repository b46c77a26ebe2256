// The page: the files and options a user picks, the worker that converts them (converter.js),
// and the results. The controls come from the converter's own description (the core's table of
// controls, described by web/glue.cpp), so a new form or option needs nothing here.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  // How much of a document the preview shows; the download always holds all of it.
  const kPreviewBytes = 1024 * 1024;
  // The largest document the page copies to the clipboard: more would hold the page up for long.
  const kCopyBytes = 16 * 1024 * 1024;

  const state = {
    capture: null,
    dataTxt: null,
    qvzTxt: null,
    description: null,
    worker: null,
    ready: false,
    job: 0, // the run the page waits for; 0 when none
    jobs: 0,
    outputs: [],
    shown: -1,
    urls: [],
  };

  // ---- The worker ----

  // A page opened from disk may not start a worker from a file, so the worker's script is the
  // text of the function converter.js defines.
  function startWorker() {
    const source = new Blob([`(${tavrixWorker.toString()})();`], { type: 'text/javascript' });
    const url = URL.createObjectURL(source);
    const worker = new Worker(url);
    URL.revokeObjectURL(url);
    worker.onmessage = (event) => received(worker, event.data);
    worker.onerror = (event) => {
      event.preventDefault();
      if (worker !== state.worker) return;
      const job = state.job;
      restartWorker();
      if (job) finish(null, `The converter stopped: ${event.message || 'unknown error'}`);
    };
    state.worker = worker;
    state.ready = false;
  }

  function restartWorker() {
    if (state.worker) state.worker.terminate();
    startWorker();
  }

  function received(worker, message) {
    if (worker !== state.worker) return;
    switch (message.type) {
      case 'ready':
        state.ready = true;
        document.body.dataset.warmUpMs = message.warmUpMs.toFixed(1);
        if (!state.description) {
          state.description = message.description;
          buildControls(message.description);
          $('version').textContent = `tavrix2html ${message.description.version}: the converter of the command line, ` +
            'compiled to WebAssembly.';
        }
        updateRulesUsed();
        if (state.pending) {
          state.pending = false;
          convert();
        }
        break;
      case 'broken':
        state.broken = true;
        setStatus('This browser cannot run the converter: it needs WebAssembly with vectors and ' +
          `exceptions (Chrome or Edge 95, Firefox 100, Safari 16.4 or later). ${message.message}`);
        setState('failed');
        break;
      case 'progress':
        if (message.job === state.job) showProgress(message);
        break;
      case 'done':
        if (message.broken) restartWorker();
        if (message.job === state.job) finish(message);
        break;
    }
  }

  // ---- Controls ----

  function buildControls(description) {
    const form = $('controls');
    form.textContent = '';
    for (const control of description.controls) {
      if (control.checkBox) {
        const label = element('label', { className: 'check' });
        const box = element('input', { type: 'checkbox', name: control.name });
        box.checked = control.default === control.choices[1].value;
        // The command line's spellings of each choice, for the tests that compare the two.
        box.dataset.flagsOff = control.choices[0].flags.join('|');
        box.dataset.flagsOn = control.choices[1].flags.join('|');
        label.append(box, control.label);
        form.append(label);
        if (control.help) form.append(element('p', { className: 'help', textContent: control.help }));
      } else {
        const set = element('fieldset');
        set.append(element('legend', { textContent: control.label }));
        for (const choice of control.choices) {
          const label = element('label', { className: 'choice' });
          const radio = element('input', { type: 'radio', name: control.name, value: choice.value });
          radio.checked = choice.value === control.default;
          radio.dataset.flags = choice.flags.join('|');
          label.append(radio, choice.label);
          set.append(label);
        }
        if (control.help) set.append(element('p', { className: 'help', textContent: control.help }));
        form.append(set);
      }
    }
    for (const number of description.numbers) {
      const label = element('label', { className: 'number' });
      const box = element('input', { type: 'number', name: number.name, min: String(number.least), step: '1' });
      box.inputMode = 'numeric';
      box.dataset.flag = number.flag;
      label.append(`${number.label} `, box);
      form.append(label);
      if (number.help) form.append(element('p', { className: 'help', textContent: number.help }));
    }
    for (const text of description.texts) {
      const label = element('label', { className: 'number' });
      const box = element('input', { type: 'text', name: text.name, placeholder: text.example });
      box.dataset.flag = text.flag;
      label.append(`${text.label} `, box);
      form.append(label);
      if (text.help) form.append(element('p', { className: 'help', textContent: text.help }));
    }
    form.addEventListener('change', () => convert());
    form.addEventListener('submit', (event) => event.preventDefault());
  }

  // The value of every control, as the converter reads them: "name=value" lines.
  function settings() {
    const form = $('controls');
    return state.description.controls
      .map((control) => {
        let value;
        if (control.checkBox) {
          value = control.choices[form.elements[control.name].checked ? 1 : 0].value;
        } else {
          value = form.elements[control.name].value;
        }
        return `${control.name}=${value}`;
      })
      .concat(state.description.numbers.map((number) => `${number.name}=${form.elements[number.name].value.trim()}`))
      .concat(state.description.texts.map((text) => `${text.name}=${form.elements[text.name].value.trim()}`))
      .join('\n');
  }

  // ---- Files ----

  function chooseCapture(file) {
    state.capture = file;
    // So that choosing the same file again converts it again.
    $('capture').value = '';
    $('capture-name').textContent = file ? `${file.name}, ${size(file.size)}` : 'No capture chosen.';
    convert();
  }

  function chooseRules(slot, file) {
    state[slot] = file;
    const id = slot === 'dataTxt' ? 'data-txt' : 'qvz-txt';
    $(`${id}-name`).textContent = file ? `${file.name}, ${size(file.size)}` : 'none';
    $(`${id}-remove`).hidden = !file;
    if (!file) $(id).value = '';
    updateRulesUsed();
    if (state.capture) convert();
  }

  function updateRulesUsed() {
    const given = [state.dataTxt && 'data.txt', state.qvzTxt && 'QVZdata.txt'].filter(Boolean);
    let text;
    if (given.length) {
      text = `The conversion uses your ${given.join(' and ')}.`;
    } else if (state.description && state.description.starterBytes > 0) {
      text = `No rule file chosen: the conversion uses the built-in starter rules (${size(state.description.starterBytes)}).`;
    } else {
      text = 'No rule file chosen: only the built-in recognitions colour the lines.';
    }
    $('rules-used').textContent = text;
  }

  // A drop of several files may bring the rule files along with the capture.
  function dropped(files) {
    let capture = null;
    for (const file of files) {
      const lower = file.name.toLowerCase();
      if (lower === 'data.txt') chooseRules('dataTxt', file);
      else if (lower === 'qvzdata.txt') chooseRules('qvzTxt', file);
      else if (!capture) capture = file;
    }
    if (capture) chooseCapture(capture);
  }

  // ---- Running ----

  function convert() {
    if (!state.capture || state.broken) return;
    if (state.job) restartWorker(); // the run under way is of files or options that changed
    // A capture picked before the converter is up waits for it.
    if (!state.ready) {
      state.pending = true;
      state.job = 0;
      setState('running');
      setStatus('Starting the converter…');
      return;
    }
    state.job = ++state.jobs;
    state.started = performance.now();
    $('again').hidden = true;
    setState('running');
    clearResult();
    setStatus(`Converting ${state.capture.name}…`);
    $('progress').value = 0;
    $('progress').hidden = false;
    $('cancel').hidden = false;
    state.worker.postMessage({
      job: state.job,
      capture: state.capture,
      dataTxt: state.dataTxt,
      qvzTxt: state.qvzTxt,
      settings: settings(),
    });
  }

  function cancel() {
    if (!state.job && !state.pending) return;
    state.job = 0;
    state.pending = false;
    // The conversion runs to its end once started: ending its worker is what stops it.
    restartWorker();
    $('progress').hidden = true;
    $('cancel').hidden = true;
    setState('cancelled');
    $('again').hidden = false;
    setStatus('Cancelled.');
  }

  function showProgress(message) {
    const fraction = message.total > 0 ? message.done / message.total : 1;
    // Reading the capture in is the first tenth of the bar.
    $('progress').value = message.stage === 'read' ? fraction * 0.1 : 0.1 + fraction * 0.9;
    const verb = message.stage === 'read' ? 'Reading' : 'Converting';
    setStatus(`${verb} ${state.capture.name}: ${Math.floor(fraction * 100)}% of ${size(message.total)}`);
  }

  function finish(message, failure) {
    state.job = 0;
    $('progress').hidden = true;
    $('cancel').hidden = true;
    if (!message) {
      showNotes([], failure);
      setStatus('Not converted.');
      setState('failed');
      return;
    }
    showNotes(message.notes, message.ok ? null : message.message);
    if (!message.ok) {
      setStatus(`${state.capture.name} was not converted.`);
      setState('failed');
      return;
    }
    const rules = message.starter
      ? 'the built-in starter rules'
      : message.rules.map((rule) => rule.name).join(' and ');
    const first = message.outputs[0];
    setStatus(`Converted ${state.capture.name} into ${first.name} (${size(first.bytes)}) with ${rules}, ` +
      `in ${Math.round(message.timing.totalMs)} ms.`);
    for (const [what, ms] of Object.entries(message.timing)) $('status').dataset[what] = ms.toFixed(1);
    state.outputs = message.outputs;
    showOutputs();
    show(0);
    // From the run handed to the worker to its result on the page.
    $('status').dataset.pageMs = (performance.now() - state.started).toFixed(1);
    setState('converted');
  }

  // ---- Results ----

  function clearResult() {
    for (const url of state.urls) URL.revokeObjectURL(url);
    state.urls = [];
    state.outputs = [];
    state.shown = -1;
    $('notes').textContent = '';
    $('outputs').textContent = '';
    $('frame').hidden = true;
    $('frame').removeAttribute('src');
    $('text').hidden = true;
    $('text').textContent = '';
  }

  function showNotes(notes, error) {
    const box = $('notes');
    box.textContent = '';
    if (error) box.append(element('p', { className: 'note error', textContent: error }));
    for (const note of notes) box.append(element('p', { className: 'note', textContent: note }));
  }

  function showOutputs() {
    const box = $('outputs');
    box.textContent = '';
    state.outputs.forEach((output, index) => {
      const row = element('div', { className: 'outputs' });
      row.append(element('span', { className: 'name', textContent: output.name }),
        element('span', { className: 'muted', textContent: size(output.bytes) }));
      if (state.outputs.length > 1) {
        row.append(button('Show', () => show(index), `Show ${output.name}`));
      }
      row.append(button('Copy', () => copy(index), `Copy ${output.name} to the clipboard`));
      const save = button('Download', () => download(index), `Download ${output.name}`);
      save.className = '';
      save.dataset.output = String(index);
      row.append(save);
      box.append(row);
      const pieces = postsOf(output);
      if (pieces.length > 1) box.append(postCopier(output, pieces));
    });
  }

  // The posts (BBCode) or messages (Discord) of a document of several, to paste one at a time:
  // each within the length a post or message may have. Empty for any other document.
  function postsOf(output) {
    if (output.bytes > kCopyBytes) return [];
    if (/\.discord\.txt$/.test(output.name)) {
      // Each message is a code block; an empty line stands between two. The game text inside
      // holds no run of three backticks, which would end its block.
      return decode(joined(output.parts, output.bytes)).split(/\n\n(?=```ansi\n)/);
    }
    if (/\.bbcode\.txt$/.test(output.name)) {
      // Each post of several starts with its part line; a bracket of the game text never starts
      // a tag, so no line of the text is one.
      return decode(joined(output.parts, output.bytes)).split(/\n(?=\[b\]Part \d+\/\d+\[\/b\]\n)/);
    }
    return [];
  }

  // A number to pick a post by and a button that copies it and moves on to the next one.
  function postCopier(output, pieces) {
    const what = /\.discord\.txt$/.test(output.name) ? 'message' : 'post';
    const row = element('div', { className: 'outputs' });
    const number = element('input', { type: 'number', min: '1', max: String(pieces.length), value: '1' });
    number.id = `piece-${state.outputs.indexOf(output)}`;
    const label = element('label', { textContent: `${what[0].toUpperCase()}${what.slice(1)} ` });
    label.htmlFor = number.id;
    const copyOne = button(`Copy ${what}`, async () => {
      const n = Math.min(pieces.length, Math.max(1, Math.round(Number(number.value)) || 1));
      if (await copyText(pieces[n - 1], output.name)) {
        setStatus(`Copied ${what} ${n} of ${pieces.length} to the clipboard.`);
        number.value = String(Math.min(pieces.length, n + 1));
      }
    });
    copyOne.dataset.piecesOf = output.name;
    row.append(label, number, element('span', { className: 'muted', textContent: `of ${pieces.length}` }), copyOne);
    return row;
  }

  function show(index) {
    state.shown = index;
    const output = state.outputs[index];
    const cut = output.bytes > kPreviewBytes;
    const bytes = joined(output.parts, kPreviewBytes);
    // A cut preview ends at the last line end it holds.
    let end = bytes.length;
    if (cut) {
      const lastLf = bytes.lastIndexOf(10);
      if (lastLf > 0) end = lastLf + 1;
    }
    const shown = bytes.subarray(0, end);
    if (cut) {
      $('notes').append(element('p', {
        className: 'note',
        textContent: `The preview shows the first ${size(end)} of ${output.name} (${size(output.bytes)}); ` +
          'download it for the whole document.',
      }));
    }
    if (output.html) {
      $('text').hidden = true;
      // The document's own bytes, as a browser reads the downloaded file: in a frame that may
      // run no script and reach nothing.
      $('frame').src = url(new Blob([shown], { type: 'text/html' }));
      $('frame').title = `Preview of ${output.name}`;
      $('frame').hidden = false;
    } else {
      $('frame').hidden = true;
      $('text').textContent = decode(shown);
      $('text').setAttribute('aria-label', `${output.name} as text`);
      $('text').hidden = false;
    }
  }

  // The bytes of an output as a file, made when it is first asked for.
  function blobOf(output) {
    if (!output.blob) output.blob = new Blob(output.parts, { type: output.html ? 'text/html' : 'text/plain' });
    return output.blob;
  }

  function download(index) {
    const output = state.outputs[index];
    const link = element('a', { download: output.name, href: url(blobOf(output)) });
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
  }

  async function copy(index) {
    const output = state.outputs[index];
    if (output.bytes > kCopyBytes) {
      setStatus(`${output.name} is too large to copy (${size(output.bytes)}); download it instead.`);
      return;
    }
    if (await copyText(decode(joined(output.parts, output.bytes)), output.name)) {
      setStatus(`Copied ${output.name} to the clipboard.`);
    }
  }

  // Puts text of the output named on the clipboard; false, said in the status, when the browser
  // lets it not.
  async function copyText(text, name) {
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      // No clipboard access (a page served without https): the older way.
      const area = element('textarea', { value: text });
      area.setAttribute('readonly', '');
      area.className = 'visually-hidden';
      document.body.append(area);
      area.select();
      const done = document.execCommand('copy');
      area.remove();
      if (!done) {
        setStatus(`This browser lets the page copy nothing; download ${name} instead.`);
        return false;
      }
    }
    return true;
  }

  // The documents of the new forms are UTF-8; the classic ones are the capture's own bytes, which
  // game clients wrote in a Windows code page.
  function decode(bytes) {
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch {
      return new TextDecoder('windows-1252').decode(bytes);
    }
  }

  // ---- Helpers ----

  // Up to limit bytes from the start of the pieces, as one array.
  function joined(parts, limit) {
    const bytes = new Uint8Array(Math.min(limit, parts.reduce((sum, part) => sum + part.length, 0)));
    let at = 0;
    for (const part of parts) {
      if (at === bytes.length) break;
      const n = Math.min(part.length, bytes.length - at);
      bytes.set(part.subarray(0, n), at);
      at += n;
    }
    return bytes;
  }

  function element(tag, properties = {}) {
    return Object.assign(document.createElement(tag), properties);
  }

  function button(text, onClick, label) {
    const b = element('button', { type: 'button', className: 'quiet', textContent: text });
    if (label) b.setAttribute('aria-label', label);
    b.addEventListener('click', onClick);
    return b;
  }

  function url(blob) {
    const made = URL.createObjectURL(blob);
    state.urls.push(made);
    return made;
  }

  function size(bytes) {
    if (bytes < 1024) return `${bytes} bytes`;
    if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
    return `${(bytes / 1048576).toFixed(1)} MB`;
  }

  function setStatus(text) {
    $('status').textContent = text;
  }

  // Where the page is: idle, running, converted, failed or cancelled (for the tests, and styles).
  function setState(name) {
    document.body.dataset.state = name;
  }

  // ---- Wiring ----

  $('capture').addEventListener('change', (event) => {
    if (event.target.files[0]) chooseCapture(event.target.files[0]);
  });
  $('data-txt').addEventListener('change', (event) => chooseRules('dataTxt', event.target.files[0] || null));
  $('qvz-txt').addEventListener('change', (event) => chooseRules('qvzTxt', event.target.files[0] || null));
  $('data-txt-remove').addEventListener('click', () => chooseRules('dataTxt', null));
  $('qvz-txt-remove').addEventListener('click', () => chooseRules('qvzTxt', null));
  $('cancel').addEventListener('click', cancel);
  $('again').addEventListener('click', () => convert());
  const drop = $('drop');
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  document.addEventListener('dragleave', (event) => {
    if (!event.relatedTarget) drop.classList.remove('over');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    if (event.dataTransfer.files.length) dropped(event.dataTransfer.files);
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') cancel();
  });
  setState('idle');
  updateRulesUsed();
  startWorker();
})();
