// Compares a stylesheet with its minified form rule by rule in Chromium's CSS object model.
'use strict';

// Runs in the page: every rule, in order, with what identifies it and its declarations.
function rulesInPage(cssText) {
  const style = document.createElement('style');
  style.textContent = cssText;
  document.head.appendChild(style);
  const rules = [];
  // The selector exactly (a space in it is a combinator); the rest, conditions and names, as text.
  const selector = (rule) => (typeof rule.selectorText === 'string' ? rule.selectorText : '');
  const header = (rule) => {
    const parts = [rule.constructor.name];
    for (const key of ['conditionText', 'keyText', 'name', 'href', 'prefix', 'namespaceURI',
      'layerName', 'fontFamily', 'syntax', 'inherits', 'initialValue', 'encoding']) {
      if (typeof rule[key] === 'string' || typeof rule[key] === 'boolean') parts.push(`${key}=${rule[key]}`);
    }
    if (rule.media && typeof rule.media.mediaText === 'string') parts.push(`media=${rule.media.mediaText}`);
    if (rule.nameList) parts.push(`names=${[...rule.nameList].join(',')}`);
    return parts.join(' ');
  };
  const walk = (list, at) => {
    for (let i = 0; i < list.length; i++) {
      const rule = list[i];
      const record = { at: `${at}${i + 1}`, selector: selector(rule), header: header(rule), declarations: null, text: rule.cssRules ? '' : rule.cssText };
      if (rule.style) {
        record.declarations = [];
        for (let j = 0; j < rule.style.length; j++) {
          const name = rule.style.item(j);
          record.declarations.push([name, rule.style.getPropertyValue(name), rule.style.getPropertyPriority(name)]);
        }
      }
      rules.push(record);
      if (rule.cssRules) walk(rule.cssRules, `${at}${i + 1}.`);
    }
  };
  walk(style.sheet.cssRules, '');
  style.remove();
  return rules;
}

// Runs in the page: each [name, value, priority] set on a probe element and read back as computed.
function resolveInPage(declarations) {
  let probe = document.getElementById('probe');
  if (!probe) {
    const host = document.createElement('div');
    host.style.cssText = 'font-size:13px;width:731px;height:517px;position:relative;color:rgb(1,2,3)';
    probe = document.createElement('div');
    probe.id = 'probe';
    host.appendChild(probe);
    document.body.appendChild(host);
  }
  return declarations.map(([name, value, priority]) => {
    probe.removeAttribute('style');
    probe.style.setProperty(name, value, priority);
    if (probe.style.getPropertyValue(name) === '') return null; // not a property of an element
    return getComputedStyle(probe).getPropertyValue(name);
  });
}

// Custom properties, var() and condition texts are kept as written, so they compare as token
// sequences: comments dropped, numbers by value (0.50 = .5), and whitespace only where it can
// separate two tokens (never before a "(", where it tells `and (` from a function `and(`).
const TOKEN = /\s+|"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|[+-]?(?:\d*\.\d+|\d+)(?:e[+-]?\d+)?(?:%|[a-z_-][\w-]*)?|#?-*[a-z_\\][\w\\-]*|./gis;
const NUMBER = /^([+-]?(?:\d*\.\d+|\d+)(?:e[+-]?\d+)?)(.*)$/is;
const BEFORE_NOTHING = new Set([',', ')', '/', '*', ':', ';', '{', '}']); // whitespace before these separates nothing
const AFTER_NOTHING = new Set([',', '(', '/', '*', ':', ';', '{', '}']); // nor whitespace after these

const LENGTH_UNIT = /^(px|em|rem|ex|ch|vw|vh|vmin|vmax|cm|mm|in|pt|pc|q)$/;

// With `zeroLengths`, a zero length outside any function counts as 0 (0px = 0), as it does for
// every property but custom ones and flex.
function tokens(text, zeroLengths = false) {
  const out = [];
  let depth = 0;
  for (const token of text.replace(/\/\*[\s\S]*?\*\//g, ' ').match(TOKEN) || []) {
    if (/^\s/.test(token)) {
      if (out.length && out[out.length - 1] !== ' ') out.push(' ');
      continue;
    }
    const quoted = (t) => t !== undefined && (t[0] === '"' || t[0] === "'"); // no token runs into a string
    if (out[out.length - 1] === ' ' && (BEFORE_NOTHING.has(token) || AFTER_NOTHING.has(out[out.length - 2]) ||
        quoted(token) || quoted(out[out.length - 2]))) out.pop();
    if (token === '(' || token.endsWith('(')) depth++;
    if (token === ')') depth--;
    const number = /^[+-]?[\d.]/.test(token) && NUMBER.exec(token);
    if (!number) out.push(token);
    else if (zeroLengths && depth === 0 && Number(number[1]) === 0 && LENGTH_UNIT.test(number[2].toLowerCase())) out.push('0');
    else out.push(String(Number(number[1])) + number[2].toLowerCase());
  }
  if (out[out.length - 1] === ' ') out.pop();
  return out.join('');
}

const where = (rule) => `${rule.selector || rule.header} @${rule.at}`;

function declarationDifferences(a, b) {
  const differences = [];
  const names = (rule) => rule.declarations.map(([name]) => name).join(' ');
  if (names(a) !== names(b)) {
    differences.push({ what: 'properties', detail: `${where(a)}: ${names(a).slice(0, 200)} vs ${names(b).slice(0, 200)}` });
    return { differences, toResolve: [] };
  }
  const toResolve = [];
  a.declarations.forEach((da, i) => {
    const db = b.declarations[i];
    if (da[2] !== db[2]) differences.push({ what: 'priority', detail: `${where(a)}: ${da[0]} !${da[2]} vs !${db[2]}` });
    else if (da[1] !== db[1]) toResolve.push({ rule: a, a: da, b: db });
  });
  return { differences, toResolve };
}

// dorvane writes :nth-child(1) as :first-child, which matches the same elements with the same
// specificity; the original's selector is read the same way.
const sameSelectors = (selector) => selector.replace(/:nth-child\(1\)/g, ':first-child');

async function compareStylesheets(page, original, minified) {
  const A = await page.evaluate(rulesInPage, original);
  const B = await page.evaluate(rulesInPage, minified);
  if (A.length !== B.length) return { what: 'rule count', detail: `${A.length} vs ${B.length}`, rules: A.length };
  const pending = [];
  for (let i = 0; i < A.length; i++) {
    const a = A[i], b = B[i];
    if (sameSelectors(a.selector) !== b.selector) return { what: 'selector', detail: `@${a.at}: ${a.selector.slice(0, 200)} vs ${b.selector.slice(0, 200)}` };
    if (a.header !== b.header && tokens(a.header) !== tokens(b.header)) return { what: 'rule', detail: `@${a.at}: ${a.header.slice(0, 200)} vs ${b.header.slice(0, 200)}` };
    if (!a.declarations) {
      if (a.text !== b.text && tokens(a.text) !== tokens(b.text)) return { what: 'rule text', detail: `@${a.at}: ${a.text.slice(0, 200)} vs ${b.text.slice(0, 200)}` };
      continue;
    }
    // A shorthand written with var() leaves its longhands empty: only its text says what it holds.
    if (a.declarations.some(([, value]) => value === '') && tokens(a.text) !== tokens(b.text)) {
      return { what: 'declaration', detail: `${where(a)}: ${a.text.slice(0, 200)} vs ${b.text.slice(0, 200)}` };
    }
    const { differences, toResolve } = declarationDifferences(a, b);
    if (differences.length) return differences[0];
    pending.push(...toResolve);
  }
  const textual = (d) => d.a[0].startsWith('--') || /\bvar\(|\benv\(/i.test(d.a[1] + d.b[1]);
  for (const d of pending.filter(textual)) {
    const zeroLengths = !d.a[0].startsWith('--') && !d.a[0].startsWith('flex');
    if (tokens(d.a[1], zeroLengths) !== tokens(d.b[1], zeroLengths)) return { what: 'value', detail: `${where(d.rule)}: ${d.a[0]}: ${d.a[1]} vs ${d.b[1]}` };
  }
  const resolvable = pending.filter((d) => !textual(d));
  const resolved = await page.evaluate(resolveInPage, resolvable.flatMap((d) => [d.a, d.b]));
  for (let k = 0; k < resolvable.length; k++) {
    const d = resolvable[k], ra = resolved[2 * k], rb = resolved[2 * k + 1];
    // A descriptor (@font-face, @page) cannot be set on an element: its text must then agree.
    const same = ra === null && rb === null ? tokens(d.a[1]) === tokens(d.b[1]) : ra === rb;
    if (!same) return { what: 'value', detail: `${where(d.rule)}: ${d.a[0]}: ${d.a[1]} (${ra}) vs ${d.b[1]} (${rb})` };
  }
  return null;
}

module.exports = { compareStylesheets };
