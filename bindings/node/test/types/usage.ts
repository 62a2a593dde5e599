// Compiled by types.test.js, never run: each line type-checks only if index.d.ts is right.
import { minify, minifyAsync, minifyCss, minifyFile, minifyHtmlAsync, MinifyType } from '../..';

const text: string = minifyCss('a { }');
const bytes: Buffer = minifyCss(Buffer.from('a { }'));
const view: Buffer = minify(new Uint8Array(2), 'html');
const type: MinifyType = 'js';
const file: Buffer = minifyFile(new URL('file:///style.css'));

async function later(): Promise<[string, Buffer]> {
  return [await minifyHtmlAsync('<p>'), await minifyAsync(bytes, type)];
}

// @ts-expect-error a number is not an input
minifyCss(5);
// @ts-expect-error nor is a type other than html, css and js
minify('x', 'xml');
// @ts-expect-error a string's result is a string
const wrong: Buffer = minifyCss('a { }');

export { text, bytes, view, file, later, wrong };
