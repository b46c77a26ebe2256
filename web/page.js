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
  // The one script a preview runs (index.html's policy allows it by its hash, and nothing else):
  // it takes a document's links to its own places (its Fights and Hit points sections, a fight's
  // lines) there. Without it they do nothing: the frame of a page opened from disk may not
  // follow a link even into its own document.
  const kPreviewScript = "addEventListener('click', (event) => {" +
    " const link = event.target.closest && event.target.closest('a[href^=\"#\"]'); if (!link) return;" +
    ' event.preventDefault();' +
    " const place = document.getElementById(decodeURIComponent(link.getAttribute('href').slice(1)));" +
    ' if (place) place.scrollIntoView(); });';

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
      case 'checked':
        showRuleCheck(message);
        break;
    }
  }

  // ---- Controls ----

  // The groups the controls go into, by name; the others are the options.
  const kGroups = { fight: 'excerpt', lines: 'excerpt', summary: 'excerpt', private: 'privacy', redact: 'privacy' };

  function buildControls(description) {
    const form = $('controls');
    form.textContent = '';
    const options = element('div');
    const excerpt = element('fieldset', { id: 'excerpt' });
    excerpt.append(element('legend', { textContent: 'Excerpt' }));
    // The fights of the capture converted last, to pick one.
    const fightsLabel = element('label', { className: 'number', textContent: 'Fights ' });
    const fights = element('select', { id: 'fights' });
    fights.append(element('option', { value: '', textContent: 'The whole capture' }));
    fightsLabel.append(fights);
    excerpt.append(fightsLabel, element('p', { className: 'help', textContent: 'The fights of the capture converted last: pick one to convert it alone.' }));
    const privacy = element('fieldset', { id: 'privacy' });
    privacy.append(element('legend', { textContent: 'Before publishing' }));
    const groups = { excerpt, privacy };
    // Each control in the table's order, whatever its kind.
    const all = [...description.controls, ...description.numbers.map((n) => ({ ...n, number: true })),
      ...description.texts.map((t) => ({ ...t, text: true }))];
    const order = (control) => ['form', 'palette', 'maxChars', 'charts', 'damage', 'terminal', 'size', 'input', 'report', 'explain', 'duration', 'fight', 'lines', 'summary', 'private', 'redact'].indexOf(control.name);
    all.sort((a, b) => (order(a) < 0 ? 99 : order(a)) - (order(b) < 0 ? 99 : order(b)));
    for (const control of all) {
      const into = groups[kGroups[control.name]] || options;
      const wrap = element('div', { className: 'control' });
      wrap.dataset.control = control.name;
      if (control.checkBox) {
        const label = element('label', { className: 'check' });
        const box = element('input', { type: 'checkbox', name: control.name });
        box.checked = control.default === control.choices[1].value;
        // The command line's spellings of each choice, for the tests that compare the two.
        box.dataset.flagsOff = control.choices[0].flags.join('|');
        box.dataset.flagsOn = control.choices[1].flags.join('|');
        label.append(box, control.label);
        wrap.append(label);
        if (control.help) wrap.append(element('p', { className: 'help', textContent: control.help }));
      } else if (control.number || (control.text && !control.words.length)) {
        const label = element('label', { className: 'number' });
        const box = control.number
          ? element('input', { type: 'number', name: control.name, min: String(control.least), step: '1' })
          : element('input', { type: 'text', name: control.name, placeholder: control.example });
        if (control.number) box.inputMode = 'numeric';
        box.dataset.flag = control.flag;
        label.append(`${control.label} `, box);
        wrap.append(label);
        if (control.help) wrap.append(element('p', { className: 'help', textContent: control.help }));
      } else if (control.text) {
        // A list of words: a check box each, the words given joined by commas.
        const set = element('fieldset', { className: 'words' });
        set.dataset.words = control.name;
        set.dataset.flag = control.flag;
        set.append(element('legend', { textContent: control.label }));
        for (const word of control.words) {
          const label = element('label', { className: 'choice' });
          const box = element('input', { type: 'checkbox', name: `${control.name}.${word}`, value: word });
          label.append(box, word);
          set.append(label);
        }
        if (control.help) set.append(element('p', { className: 'help', textContent: control.help }));
        wrap.append(set);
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
        wrap.append(set);
      }
      into.append(wrap);
    }
    form.append(options, excerpt, privacy);
    fights.addEventListener('change', (event) => {
      event.stopPropagation();
      form.elements.fight.value = fights.value;
      form.elements.lines.value = '';
      form.elements.summary.checked = false;
      updateActive();
      convert();
    });
    form.addEventListener('change', () => {
      updateActive();
      convert();
    });
    form.addEventListener('submit', (event) => event.preventDefault());
    updateActive();
  }

  // The value of a control as the converter reads it.
  function valueOf(control) {
    const form = $('controls');
    if (control.checkBox) return control.choices[form.elements[control.name].checked ? 1 : 0].value;
    if (control.words && control.words.length) {
      return control.words.filter((word) => form.elements[`${control.name}.${word}`].checked).join(',');
    }
    const value = form.elements[control.name].value;
    return control.number || control.text ? value.trim() : value;
  }

  // The controls that do nothing for the options as they are (not of the form, or what they
  // need not set) are held.
  function updateActive() {
    const d = state.description;
    const all = [...d.controls, ...d.numbers.map((n) => ({ ...n, number: true })), ...d.texts.map((t) => ({ ...t, text: true }))];
    const values = Object.fromEntries(all.map((control) => [control.name, valueOf(control)]));
    for (const control of all) {
      const active = control.forms.includes(values.form) &&
        (!control.needs || control.needless.includes(values.form) ||
          (values[control.needs] !== '' && values[control.needs] !== control.needsDefault));
      const wrap = document.querySelector(`[data-control="${control.name}"]`);
      wrap.classList.toggle('inactive', !active);
      for (const input of wrap.querySelectorAll('input')) input.disabled = !active;
    }
  }

  // The value of every control, as the converter reads them: "name=value" lines.
  function settings() {
    const d = state.description;
    return [...d.controls, ...d.numbers.map((n) => ({ ...n, number: true })), ...d.texts.map((t) => ({ ...t, text: true }))]
      .map((control) => `${control.name}=${valueOf(control)}`)
      .join('\n');
  }

  // ---- Files ----

  function chooseCapture(file, followed = false) {
    // A capture chosen otherwise ends the following of another.
    if (!followed) stopFollowing();
    // The fights listed are of the capture converted last.
    if (state.capture !== file) showFights(null);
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
    const left = [];
    for (const file of files) {
      const lower = file.name.toLowerCase();
      if (lower === 'data.txt') chooseRules('dataTxt', file);
      else if (lower === 'qvzdata.txt') chooseRules('qvzTxt', file);
      else if (!capture) capture = file;
      else left.push(file.name);
    }
    state.leftOut = left;
    if (capture) chooseCapture(capture);
  }

  // ---- Following ----

  // A capture picked through the File System Access picker (Chromium's) can be read again: the
  // page looks at it every second and converts it again once it changed, after the conversion
  // under way. A file input gives the page the file as it was when chosen, and no more.
  const canFollow = typeof window.showOpenFilePicker === 'function';

  async function follow() {
    let handle;
    try {
      [handle] = await window.showOpenFilePicker();
    } catch (error) {
      return; // no file chosen
    }
    stopFollowing();
    const following = { handle, size: -1, modified: -1, updates: 0, looking: false };
    state.following = following;
    following.timer = setInterval(() => look(following), 1000);
    $('follow-stop').hidden = false;
    await look(following);
  }

  async function look(following) {
    if (state.following !== following || following.looking || state.job || state.pending) return;
    following.looking = true;
    try {
      const file = await following.handle.getFile();
      if (state.following !== following) return;
      if (file.size !== following.size || file.lastModified !== following.modified) {
        following.size = file.size;
        following.modified = file.lastModified;
        ++following.updates;
        $('follow-state').textContent =
          `Following ${file.name}: converted ${following.updates} ${following.updates === 1 ? 'time' : 'times'}.`;
        chooseCapture(file, true);
      }
    } catch (error) {
      const name = state.capture ? state.capture.name : 'The capture';
      stopFollowing();
      $('follow-state').textContent = `${name} can no longer be read: following ends.`;
    } finally {
      following.looking = false;
    }
  }

  function stopFollowing() {
    if (!state.following) return;
    clearInterval(state.following.timer);
    state.following = null;
    $('follow-stop').hidden = true;
    $('follow-state').textContent = 'Not following.';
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
    // Focus stays where the user can go on from.
    $('again').focus();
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
    const notes = [...message.notes];
    if (state.leftOut && state.leftOut.length) {
      notes.unshift(`The page converts one capture at a time: ${state.leftOut.join(', ')} ` +
        `${state.leftOut.length > 1 ? 'were' : 'was'} left out. Drop or choose ${state.leftOut.length > 1 ? 'each' : 'it'} on its own.`);
      state.leftOut = [];
    }
    showNotes(notes, message.ok ? null : message.message);
    if (message.ok && message.outcome && message.outcome.login) showLogin(message.outcome.login);
    if (message.ok && message.fights) showFights(message.fights);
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
    $('table').hidden = true;
    $('table').textContent = '';
    $('text').hidden = true;
    $('text').textContent = '';
  }

  // The login screen left in, with the way to leave it out under it.
  function showLogin([first, last]) {
    const note = element('p', {
      className: 'note',
      textContent: `Lines ${first}-${last} hold the login screen (User-ID); login under "Leave out", or "Private", leaves them out. `,
    });
    note.dataset.login = `${first}-${last}`;
    const leave = button('Leave out the login screen', () => {
      $('controls').elements['redact.login'].checked = true;
      updateActive();
      convert();
    });
    leave.id = 'leave-out-login';
    note.append(leave);
    $('notes').append(note);
  }

  // The fights of the capture converted last (null: none known), to pick one of: four numbers
  // each, its number, first line, players' damage and experience.
  function showFights(fights) {
    const list = $('fights');
    if (!list) return;
    const picked = $('controls').elements.fight.value;
    list.textContent = '';
    const count = fights ? fights.length / 4 : 0;
    list.append(element('option', { value: '', textContent: fights && !count ? 'The whole capture (it has no fights)' : 'The whole capture' }));
    // A capture of thousands of fights lists its first ones; the others are asked for by number.
    const kMostListed = 500;
    for (let i = 0; i < Math.min(count, kMostListed); ++i) {
      const [number, firstLine, damage, experience] = fights.subarray(4 * i, 4 * i + 4);
      list.append(element('option', {
        value: String(number),
        textContent: `Fight ${number}: line ${firstLine}, ${damage} damage, ${experience} experience`,
      }));
    }
    if (count > kMostListed) {
      list.append(element('option', { value: '', disabled: true, textContent: `and ${count - kMostListed} more: type the number under "Only the fights"` }));
    }
    list.value = [...list.options].some((option) => option.value === picked) ? picked : '';
  }

  function showRuleCheck(message) {
    const box = $('rule-check');
    box.hidden = false;
    box.textContent = message.ok && message.starter ? `The built-in starter rules:\n${message.text}` : message.text;
    $('check-rules').disabled = false;
  }

  function checkRules() {
    $('check-rules').disabled = true;
    const worker = state.job ? null : state.worker;
    // A rule check of its own, beside the conversion under way.
    const checker = worker || new Worker(URL.createObjectURL(new Blob([`(${tavrixWorker.toString()})();`], { type: 'text/javascript' })));
    if (!worker) {
      checker.onmessage = (event) => {
        if (event.data.type !== 'checked') return;
        showRuleCheck(event.data);
        checker.terminate();
      };
    }
    checker.postMessage({ type: 'check', job: -1, dataTxt: state.dataTxt, qvzTxt: state.qvzTxt });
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
      // Each message is a code block, of the ansi language (the game text) or plain (the
      // summary); an empty line stands between two. The game text inside holds no run of three
      // backticks, which would end its block.
      return decode(joined(output.parts, output.bytes)).split(/\n\n(?=```(?:ansi)?\n)/);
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
    $('table').hidden = true;
    $('text').hidden = true;
    $('frame').hidden = true;
    if (output.html) {
      // The document's own bytes, as a browser reads the downloaded file, with the preview's
      // script after its doctype: in a frame that may reach nothing.
      const doctype = /^<!doctype[^>]*>/i.exec(new TextDecoder('latin1').decode(shown.subarray(0, 64)));
      const at = doctype ? doctype[0].length : 0;
      $('frame').src = url(new Blob([shown.subarray(0, at), `<script>${kPreviewScript}</script>`, shown.subarray(at)], { type: 'text/html' }));
      $('frame').title = `Preview of ${output.name}`;
      $('frame').hidden = false;
    } else if (/\.explain\.tsv$/.test(output.name)) {
      showTable(decode(shown), output.name);
    } else {
      const text = decode(shown);
      if (/\.discord\.txt$/.test(output.name)) showColours(text);
      else $('text').textContent = text;
      $('text').classList.toggle('discord', /\.discord\.txt$/.test(output.name));
      $('text').setAttribute('aria-label', `${output.name} as text`);
      $('text').hidden = false;
    }
  }

  // The explanation, a tab-separated line per capture line, as a table.
  function showTable(text, name) {
    const table = $('table');
    table.textContent = '';
    table.append(element('caption', { textContent: `${name}: how each line was classified` }));
    const lines = text.split(/\r?\n/).filter((line) => line.length);
    lines.forEach((line, index) => {
      const row = element('tr');
      for (const field of line.split('\t')) row.append(element(index === 0 ? 'th' : 'td', { textContent: field }));
      if (index === 0) {
        const head = element('thead');
        head.append(row);
        table.append(head);
      } else {
        if (!table.tBodies.length) table.append(element('tbody'));
        table.tBodies[0].append(row);
      }
    });
    table.hidden = false;
  }

  // Discord's messages with the colours of their SGR sequences, as Discord shows them.
  function showColours(text) {
    const box = $('text');
    box.textContent = '';
    let colour = '';
    let bold = false;
    let at = 0;
    const add = (piece) => {
      if (!piece) return;
      if (!colour && !bold) {
        box.append(piece);
        return;
      }
      const span = element('span', { textContent: piece });
      if (colour) span.className = `sgr${colour}`;
      if (bold) span.classList.add('bold');
      box.append(span);
    };
    for (const match of text.matchAll(/\x1b\[([0-9;]*)m/g)) {
      add(text.slice(at, match.index));
      at = match.index + match[0].length;
      for (const code of (match[1] || '0').split(';').map(Number)) {
        if (code === 0) {
          colour = '';
          bold = false;
        } else if (code === 1) {
          bold = true;
        } else if (code >= 30 && code <= 37) {
          colour = String(code);
        }
      }
    }
    add(text.slice(at));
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
  $('check-rules').addEventListener('click', checkRules);
  $('data-txt-remove').addEventListener('click', () => chooseRules('dataTxt', null));
  $('qvz-txt-remove').addEventListener('click', () => chooseRules('qvzTxt', null));
  $('cancel').addEventListener('click', cancel);
  if (canFollow) {
    $('follow').hidden = false;
    $('follow').addEventListener('click', follow);
    $('follow-stop').addEventListener('click', stopFollowing);
  } else {
    $('follow-state').textContent = 'Following a capture as it grows needs a browser that lets a ' +
      "page read a file again after it was chosen (Chromium's File System Access); this one does not.";
  }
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
