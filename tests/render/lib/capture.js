// What one rendering of a page is compared on: its text, its verbatim contents, every element
// (tag and attributes, computed styles, box) and a screenshot of the top of the page.
'use strict';
const path = require('path');
const { pathToFileURL } = require('url');
const { load, VIEWPORT } = require('./browser');

// Very tall pages are compared pixel by pixel only this far down; styles and boxes cover the rest.
const SHOT_HEIGHT_LIMIT = 16384;

const STYLES = [
  'display', 'white-space', 'font-family', 'font-size', 'font-style', 'font-weight', 'font-variant',
  'font-stretch', 'line-height', 'color', 'background-color', 'margin-top', 'margin-right',
  'margin-bottom', 'margin-left', 'padding-top', 'padding-right', 'padding-bottom', 'padding-left',
  'width', 'height', 'position',
];

// The types a browser runs a classic script for, and "module"; any other script is data.
const CODE_TYPES = ['', 'module', 'text/javascript', 'application/javascript', 'text/ecmascript',
  'application/ecmascript', 'application/x-javascript', 'application/x-ecmascript', 'text/x-javascript',
  'text/x-ecmascript', 'text/jscript', 'text/livescript', 'text/javascript1.0', 'text/javascript1.1',
  'text/javascript1.2', 'text/javascript1.3', 'text/javascript1.4', 'text/javascript1.5'];

// Runs in the page. Scripts that write the page's own address into it would make two copies differ
// by where they are, so the site's directory is written as {site}.
function describeInPage({ styles, siteUrl, siteDir, codeTypes }) {
  const local = (text) => text.split(siteUrl).join('{site}/').split(siteDir).join('{site}/');
  const elements = [];
  for (const element of document.querySelectorAll('*')) {
    const attributes = [...element.attributes].map((a) => `${a.name}=${JSON.stringify(local(a.value))}`);
    const computed = getComputedStyle(element);
    const box = element.getBoundingClientRect();
    elements.push([
      `<${element.localName}${attributes.length ? ' ' + attributes.join(' ') : ''}>`,
      styles.map((name) => `${name}:${computed.getPropertyValue(name)}`).join('; '),
      `${box.x + scrollX},${box.y + scrollY} ${box.width}x${box.height}`,
    ]);
  }
  const root = document.documentElement;
  return {
    text: local(document.body ? document.body.innerText : root ? root.innerText : ''),
    scripts: [...document.querySelectorAll('script')].map((e) => local(e.textContent)),
    // The text of the scripts that do not run as code: data blocks, and scripts run from a file.
    dataScripts: [...document.querySelectorAll('script')].filter((e) => e.hasAttribute('src') ||
      (e.hasAttribute('type') && !codeTypes.includes(e.type.trim().toLowerCase()))).map((e) => local(e.textContent)),
    pres: [...document.querySelectorAll('pre, listing, xmp, plaintext')].map((e) => local(e.textContent)),
    textareas: [...document.querySelectorAll('textarea')].map((e) => local(e.value)),
    elements,
    height: root ? root.scrollHeight : 0,
  };
}

// The page one viewport at a time, scrolled: several times faster than one capture of the whole
// height, which also re-lays the page out in a viewport as tall as itself. Two real frames after
// each scroll, the scrolled page is wholly painted.
async function screenshots(context, page, height) {
  const cdp = await context.newCDPSession(page);
  const shots = [];
  for (let y = 0; y === 0 || y < height; y += VIEWPORT.height) {
    await page.evaluate((top) => new Promise((resolve) => {
      window.scrollTo(0, top);
      __dorvaneFrame(() => __dorvaneFrame(resolve));
    }), y);
    const { data } = await cdp.send('Page.captureScreenshot', { format: 'png', optimizeForSpeed: true });
    shots.push(Buffer.from(data, 'base64'));
  }
  await cdp.detach();
  return shots;
}

// Renders the page at `file` of the site in directory `site`.
async function capture(browser, site, file) {
  const siteUrl = pathToFileURL(site).href + '/';
  const { context, page, errors } = await load(browser, pathToFileURL(path.join(site, file)).href);
  try {
    const described = await page.evaluate(describeInPage, { styles: STYLES, siteUrl, siteDir: site + '/', codeTypes: CODE_TYPES });
    const shots = await screenshots(context, page, Math.min(described.height, SHOT_HEIGHT_LIMIT));
    return { ...described, shots, errors };
  } finally {
    await context.close();
  }
}

module.exports = { capture, STYLES };
