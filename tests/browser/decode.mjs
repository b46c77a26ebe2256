// The capture's lines as the page must show them, worked out here on their own: a byte 26 ends the
// file; the file's first CR or LF decides the line ends: after a CR, lines end at CR (one LF after
// it belongs to the line end), after an LF they end at LF or CR (one of the other after it
// belongs to the line end); a line of valid UTF-8 is kept, any other is read as CP437; control
// characters but TAB and noncharacters are left out.
const cp437 =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
  'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

function shown(cp) {
  if (cp === 9) return true;
  if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f)) return false;
  if ((cp >= 0xfdd0 && cp <= 0xfdef) || (cp & 0xfffe) === 0xfffe) return false;
  return true;
}

function decodeLine(bytes) {
  let text;
  try {
    text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
  } catch {
    text = Array.from(bytes, (b) => (b < 0x80 ? String.fromCharCode(b) : cp437[b - 0x80])).join('');
  }
  return Array.from(text).filter((c) => shown(c.codePointAt(0))).join('');
}

export function captureLines(buffer) {
  const end = buffer.indexOf(26);
  const bytes = end >= 0 ? buffer.subarray(0, end) : buffer;
  const first = bytes.findIndex((b) => b === 13 || b === 10);
  const lfMode = first >= 0 && bytes[first] === 10;
  const lines = [];
  let start = 0;
  for (let i = 0; i < bytes.length; ++i) {
    const b = bytes[i];
    if (b !== 13 && !(lfMode && b === 10)) continue;
    lines.push(decodeLine(bytes.subarray(start, i)));
    start = i + 1;
    const other = b === 13 ? 10 : 13;
    if (bytes[start] === other) ++start;
    i = start - 1;
  }
  if (start < bytes.length) lines.push(decodeLine(bytes.subarray(start)));
  return lines;
}
