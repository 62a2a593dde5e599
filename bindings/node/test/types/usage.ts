// Compiled by types.test.js, never run: each line type-checks only if index.d.ts is right.
import {
  minify, minifyAsync, minifyCss, minifyFile, minifyHtmlAsync, minifyJs, minifyJsAsync, MinifyType,
} from '../..';

const text: string = minifyCss('a { }');
const bytes: Buffer = minifyCss(Buffer.from('a { }'));
const view: Buffer = minify(new Uint8Array(2), 'html');
const type: MinifyType = 'js';
const file: Buffer = minifyFile(new URL('file:///style.css'));

const script: string = minifyJs('a = 1', { tokens: true, module: true });
const token: Buffer = minify(bytes, 'js', { tokens: true });

async function later(): Promise<[string, Buffer, string]> {
  return [await minifyHtmlAsync('<p>'), await minifyAsync(bytes, type),
    await minifyJsAsync('a', { tokens: true })];
}

// @ts-expect-error a number is not an input
minifyCss(5);
// @ts-expect-error nor is a type other than html, css and js
minify('x', 'xml');
// @ts-expect-error the options are booleans
minifyJs('a', { tokens: 1 });
// @ts-expect-error a string's result is a string
const wrong: Buffer = minifyCss('a { }');

export { text, bytes, view, file, script, token, later, wrong };
