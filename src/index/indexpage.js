// The index page's own script: the table of sessions sorted by any column, and the search of
// every session, offline. The sessions' data comes in a script beside the page (tavrixIndex), and
// the words of the search in shards, each a script loaded the first time a query needs one of
// its words (tavrixShard): scripts load from file://, where nothing else does.
'use strict';
(() => {
  let index = { shards: 1, generation: 0, sessions: [] };
  const shards = new Map(); // shard number -> Promise of its words
  const arrived = new Map(); // shard number -> what its script hands over

  // Lines given each less the one before.
  const summed = (deltas) => {
    let last = 0;
    return deltas.map((d) => (last += d));
  };
  window.tavrixIndex = (data) => {
    index = data;
    for (const s of index.sessions) {
      const name = (k) => (k < 0 ? '' : s.names[k]);
      s.deaths = summed(s.deaths).map((line, k) => [line, name(s.parties[2 * k]), name(s.parties[2 * k + 1])]);
      s.lows = summed(s.lows).map((line, k) => [line, s.hp[k]]);
    }
  };
  window.tavrixShard = (number, text) => {
    const resolve = arrived.get(number);
    if (resolve) resolve(text);
  };

  // Words as the index cuts them: runs of ASCII letters and digits and of characters past ASCII,
  // the ASCII letters lower-cased, at most 64 bytes of UTF-8; digits alone from four on.
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  function wordsOf(text) {
    const bytes = encoder.encode(text);
    const words = [];
    let word = [];
    let tooLong = false;
    let digits = true;
    const flush = () => {
      if (word.length > 0 && !tooLong && (!digits || word.length >= 4)) {
        words.push(decoder.decode(new Uint8Array(word)));
      }
      word = [];
      tooLong = false;
      digits = true;
    };
    for (const b of bytes) {
      const part = (b >= 48 && b <= 57) || (b >= 97 && b <= 122) || (b >= 65 && b <= 90) || b >= 128;
      if (!part) {
        flush();
        continue;
      }
      if (word.length === 64) {
        tooLong = true;
        continue;
      }
      digits = digits && b >= 48 && b <= 57;
      word.push(b >= 65 && b <= 90 ? b + 32 : b);
    }
    flush();
    return [...new Set(words)];
  }

  function wordHash(word) {
    let h = 2166136261;
    for (const b of encoder.encode(word)) {
      h ^= b;
      h = Math.imul(h, 16777619) >>> 0;
    }
    return h >>> 0;
  }

  function varint(bytes, at) {
    let n = 0;
    let scale = 1;
    for (;;) {
      const b = bytes[at.i++];
      n += (b & 0x7f) * scale;
      if (!(b & 0x80)) return n;
      scale *= 128;
    }
  }

  // A shard's words: each with where its record is in the shard's bytes.
  function readShard(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    const words = new Map();
    const at = { i: 0 };
    while (at.i < bytes.length) {
      const size = varint(bytes, at);
      const word = decoder.decode(bytes.subarray(at.i, at.i + size));
      at.i += size;
      const length = varint(bytes, at);
      words.set(word, bytes.subarray(at.i, at.i + length));
      at.i += length;
    }
    return words;
  }

  function loadShard(number) {
    if (!shards.has(number)) {
      shards.set(
        number,
        new Promise((resolve, reject) => {
          arrived.set(number, (text) => resolve(readShard(text)));
          const script = document.createElement('script');
          script.src = `data/g${index.generation}-s${number}.js`;
          script.onerror = () => reject(new Error(`${script.src} cannot be read`));
          document.body.append(script);
        }),
      );
    }
    return shards.get(number);
  }

  // The sessions that hold the word, each with the bytes of its lines.
  async function sessionsOf(word) {
    const shard = await loadShard(wordHash(word) & (index.shards - 1));
    const record = shard.get(word);
    const sessions = new Map();
    if (!record) return sessions;
    const at = { i: 0 };
    let session = 0;
    let first = true;
    while (at.i < record.length) {
      const delta = varint(record, at);
      session = first ? delta : session + delta;
      first = false;
      const length = varint(record, at);
      sessions.set(session, record.subarray(at.i, at.i + length));
      at.i += length;
    }
    return sessions;
  }

  // A word's lines in a session: { coarse, lines }, of a coarse word the first lines of the
  // stretches of 8 that hold it.
  const stretch = 8;
  function linesOf(bytes) {
    const at = { i: 0 };
    const head = varint(bytes, at);
    const count = Math.floor(head / 2);
    const coarse = head % 2 === 1;
    const k = varint(bytes, at);
    let bit = at.i * 8;
    const next = () => (bytes[bit >> 3] >> (bit++ & 7)) & 1;
    const lines = [];
    let last = 0;
    for (let n = 0; n < count; ++n) {
      let q = 0;
      while (next()) ++q;
      let r = 0;
      for (let b = 0; b < k; ++b) r += next() * 2 ** b;
      last += q * 2 ** k + r + 1;
      lines.push(coarse ? (last - 1) * stretch + 1 : last);
    }
    return { coarse, lines };
  }

  function intersect(a, b) {
    const out = [];
    let i = 0;
    let j = 0;
    while (i < a.length && j < b.length) {
      if (a[i] === b[j]) {
        out.push(a[i]);
        ++i;
        ++j;
      } else if (a[i] < b[j]) {
        ++i;
      } else {
        ++j;
      }
    }
    return out;
  }

  // The lines of each session that hold every word: [first, last] each, a line or, of words kept
  // by stretches alone, a stretch.
  async function wordLines(words) {
    const all = await Promise.all(words.map(sessionsOf));
    all.sort((a, b) => a.size - b.size);
    const found = new Map();
    for (const session of all[0].keys()) {
      if (!all.every((m) => m.has(session))) continue;
      const lists = all.map((m) => linesOf(m.get(session)));
      const exact = lists.filter((l) => !l.coarse);
      const coarse = lists.filter((l) => l.coarse);
      let hits;
      if (exact.length > 0) {
        let lines = exact[0].lines;
        for (const l of exact.slice(1)) lines = intersect(lines, l.lines);
        const sets = coarse.map((l) => new Set(l.lines));
        lines = lines.filter((line) => sets.every((s) => s.has(line - ((line - 1) % stretch))));
        hits = lines.map((line) => [line, line]);
      } else {
        let firsts = coarse[0].lines;
        for (const l of coarse.slice(1)) firsts = intersect(firsts, l.lines);
        hits = firsts.map((line) => [line, line + stretch - 1]);
      }
      if (hits.length > 0) found.set(session, hits);
    }
    return found;
  }

  const same = (a, b) => a.toLowerCase() === b.toLowerCase();
  const holds = (name, part) => name.toLowerCase().includes(part.toLowerCase());

  const shown = 500;
  const $ = (id) => document.getElementById(id);

  async function search(event) {
    event.preventDefault();
    const started = performance.now();
    const status = $('status');
    const results = $('results');
    const words = wordsOf($('q').value);
    const player = $('player').value.trim();
    const monster = $('monster').value.trim();
    const hp = parseInt($('hp').value, 10);
    const deaths = $('deaths').checked;
    if (words.length === 0 && !player && !monster && !(hp > 0) && !deaths) {
      status.textContent = 'Give words to find, or a filter.';
      results.replaceChildren();
      return;
    }
    status.textContent = 'Searching…';
    let found;
    try {
      found = words.length > 0 ? await wordLines(words) : null;
    } catch (error) {
      status.textContent = `The search's data cannot be read: ${error.message}`;
      return;
    }
    const hits = [];
    let sessionsFound = 0;
    index.sessions.forEach((s, number) => {
      if (player && !s.players.some((p) => same(p, player))) return;
      if (monster && !s.monsters.some(([m]) => holds(m, monster))) return;
      // Each kind of line asked for must be in the session.
      const lines = [];
      const kinds = [];
      if (found) {
        const w = found.get(number) || [];
        kinds.push(w.length);
        const said = words.join(' ');
        for (const [first, last] of w) {
          lines.push([first, first === last ? said : `${said} in lines ${first}-${last}`]);
        }
      }
      if (deaths) {
        const d = s.deaths.filter(
          ([, dead, killer]) => (!player || same(dead, player)) && (!monster || holds(killer, monster)),
        );
        kinds.push(d.length);
        for (const [line, dead, killer] of d) {
          lines.push([line, killer ? `${dead || 'someone'} died to ${killer}` : `${dead || 'someone'} died`]);
        }
      }
      if (hp > 0) {
        const low = s.lows.filter(([, points]) => points < hp);
        kinds.push(low.length);
        for (const [line, points] of low) lines.push([line, `HP ${points}`]);
      }
      if (monster && !deaths) {
        const fights = s.monsters.filter(([m]) => holds(m, monster));
        kinds.push(1);
        for (const [m, count, line] of fights) {
          lines.push([line, count === 1 ? `the fight against ${m}` : `the first of ${count} fights against ${m}`]);
        }
      }
      if (kinds.some((k) => k === 0)) return;
      ++sessionsFound;
      if (lines.length === 0) lines.push([0, player ? `${player} took part` : 'session']);
      lines.sort((a, b) => a[0] - b[0]);
      for (const [line, what] of lines) hits.push({ session: s, line, what });
    });
    hits.sort((a, b) => (a.session.date < b.session.date ? 1 : a.session.date > b.session.date ? -1 : 0));
    const items = hits.slice(0, shown).map(({ session, line, what }) => {
      const item = document.createElement('li');
      const label = `${session.date} ${session.name}${line > 0 ? `, line ${line}` : ''}`;
      if (session.page) {
        const link = document.createElement('a');
        link.href = line > 0 ? `${session.page}#L${line}` : session.page;
        link.textContent = label;
        item.append(link);
      } else {
        item.append(label);
      }
      item.append(`: ${what}`);
      return item;
    });
    results.replaceChildren(...items);
    const seconds = ((performance.now() - started) / 1000).toFixed(2);
    const more = hits.length > shown ? `, the first ${shown} shown` : '';
    status.textContent =
      `${hits.length} ${hits.length === 1 ? 'result' : 'results'} in ${sessionsFound} ` +
      `${sessionsFound === 1 ? 'session' : 'sessions'}${more} (${seconds} s)`;
  }

  // Sorts the table by a column: numbers as numbers, dates and names as text.
  function sortBy(column, header) {
    const table = $('sessions');
    const body = table.tBodies[0];
    const descending = header.getAttribute('aria-sort') !== 'descending';
    for (const th of table.tHead.rows[0].cells) th.removeAttribute('aria-sort');
    header.setAttribute('aria-sort', descending ? 'descending' : 'ascending');
    const key = (row) => {
      const cell = row.cells[column];
      const value = cell.dataset.v ?? cell.textContent;
      return /^-?\d+$/.test(value) ? Number(value) : value.toLowerCase();
    };
    const rows = [...body.rows];
    rows.sort((a, b) => {
      const x = key(a);
      const y = key(b);
      const order = x < y ? -1 : x > y ? 1 : 0;
      return descending ? -order : order;
    });
    body.append(...rows);
  }

  document.addEventListener('DOMContentLoaded', () => {
    $('search').addEventListener('submit', search);
    const headers = $('sessions').tHead.rows[0].cells;
    [...headers].forEach((th, column) => {
      const button = th.querySelector('button');
      if (button) button.addEventListener('click', () => sortBy(column, th));
    });
  });
})();
