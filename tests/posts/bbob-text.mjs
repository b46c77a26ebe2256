// Reads a BBCode document's posts with @bbob/parser (from tests/tools) and prints, as JSON, the
// text of each post (its part line left out) and what in the parse is not the writer's own: any
// tag but [color=#RRGGBB] and a [code] outside colour. [code] is read as forums read
// it, with no tags inside but its own end (contextFreeTags); a "[" there before "/" or "c" is
// followed by a zero-width space, which the text leaves out.
//
//   node bbob-text.mjs DOCUMENT
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const tools = join(dirname(fileURLToPath(import.meta.url)), '..', 'tools');
const { parse } = createRequire(join(tools, 'package.json'))('@bbob/parser');

const doc = readFileSync(process.argv[2], 'utf8');
const part = /^\[b\]Part \d+\/\d+\[\/b\] *\n/;
const lines = doc.split(/(?<=\n)/);
const posts = [];
for (const line of lines) {
  if (part.test(line)) posts.push('');
  else if (posts.length === 0) posts.push(line);
  else posts[posts.length - 1] += line;
}
if (doc === '') posts.length = 0;

const problems = [];
function walk(nodes, inside) {
  let text = '';
  for (const node of nodes || []) {
    if (typeof node === 'string') {
      text += node;
      continue;
    }
    const attrs = Object.keys(node.attrs || {});
    const content = node.content || [];
    if (node.tag === 'color' && inside === '' && attrs.length === 1 && /^#[0-9A-F]{6}$/.test(attrs[0])) {
      text += walk(content, 'color');
    } else if (node.tag === 'code' && inside === '') {
      text += walk(content, 'code').replaceAll('[\u200B', '[');
    } else {
      problems.push(`a tag [${node.tag}] that is not the writer's`);
      text += walk(content, inside);
    }
  }
  return text;
}

const texts = posts.map((post) => walk(parse(post, { contextFreeTags: ['code'] }), ''));
process.stdout.write(JSON.stringify({ posts: texts, problems: [...new Set(problems)] }));
