// Checks of the page's files themselves: the generated tokens, the logo and
// the rules the content security policy and the page's promises depend on.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';
import { describe, test } from 'node:test';
import { generate } from '../../../tools/tokens/generate.mjs';

const UI = fileURLToPath(new URL('../../../setup/ui', import.meta.url));

const read = (name) => readFileSync(join(UI, name), 'utf8');
const TOKEN_SOURCE = new URL('../../../tools/tokens/tokens.json', import.meta.url);

function customProperties(css, selector) {
  const block = css.match(new RegExp(`(^|\\n)${selector.replace('.', '\\.')} \\{([^}]*)\\}`));
  assert.ok(block, `no ${selector} block`);
  return new Map([...block[2].matchAll(/--token-([a-z0-9-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2]]));
}

describe('design tokens', () => {
  const css = read('tokens.css');

  test('the committed style sheet is what the generator writes', () => {
    assert.equal(css, generate(JSON.parse(readFileSync(TOKEN_SOURCE, 'utf8'))));
  });

  test('it says it is generated and names its source', () => {
    assert.match(css, /^\/\* Generated from tools\/tokens\/tokens\.json .*\n.*Do not edit/);
  });

  test('45 tokens in :root, the 34 colours again in html.dark, colours as six-digit lower-case hex', () => {
    const light = customProperties(css, ':root');
    const dark = customProperties(css, 'html.dark');
    assert.equal(light.size, 45);
    assert.equal(dark.size, 34);
    const colours = [...light].filter(([, v]) => v.startsWith('#'));
    assert.deepEqual(colours.map(([k]) => k), [...dark.keys()], 'the colours come first and are all overridden');
    for (const value of [...colours.map(([, v]) => v), ...dark.values()]) assert.match(value, /^#[0-9a-f]{6}$/);
  });

  test('the tokens the page uses carry their values', () => {
    const light = customProperties(css, ':root');
    const dark = customProperties(css, 'html.dark');
    const used = [
      ['bg-app', '#ffffff', '#030712'],
      ['surface', '#ffffff', '#060f1e'],
      ['surface-alt', '#f1f5f9', '#0a1628'],
      ['surface-raised', '#ffffff', '#12203a'],
      ['text-body', '#111827', '#f3f4f6'],
      ['text-muted', '#64748b', '#94a3b8'],
      ['text-on-accent', '#ffffff', '#ffffff'],
      ['border-default', '#e2e8f0', '#1e2733'],
      ['primary', '#3b82f6', '#3b82f6'],
      ['primary-strong', '#2563eb', '#2563eb'],
      ['danger', '#ef4444', '#f87171'],
      ['radius-control', '0.75rem', undefined],
      ['radius-pill', '9999px', undefined],
      ['weight-control', '600', undefined],
    ];
    for (const [name, lightValue, darkValue] of used) {
      assert.equal(light.get(name), lightValue, name);
      assert.equal(dark.get(name), darkValue, name);
    }
    const referenced = new Set([...read('style.css').matchAll(/var\(--token-([a-z0-9-]+)\)/g)].map((m) => m[1]));
    assert.deepEqual([...referenced].sort(), used.map(([n]) => n).sort(), 'style.css uses exactly these tokens');
  });

  test('the generator refuses a source with a wrong count or a bad colour', () => {
    const source = JSON.parse(readFileSync(TOKEN_SOURCE, 'utf8'));
    const broken = [
      (s) => delete s.colours.scrim,
      (s) => (s.colours.primary.dark = '#3B82F6'),
      (s) => (s.colours.primary.light = '#38f'),
      (s) => (s.shadows.extra = '0 0 1px rgb(0 0 0)'),
    ];
    for (const breakIt of broken) {
      const copy = structuredClone(source);
      breakIt(copy);
      assert.throws(() => generate(copy));
    }
  });
});

// Decodes an 8-bit RGBA, non-interlaced PNG: { width, height, chunks, pixel(x, y) }.
function decodePng(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const chunks = new Map();
  const idat = [];
  for (let at = 8; at < bytes.length; ) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IDAT') idat.push(data);
    else chunks.set(type, data);
    at += 12 + length;
  }
  const ihdr = chunks.get('IHDR');
  const width = ihdr.readUInt32BE(0);
  const height = ihdr.readUInt32BE(4);
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * 4;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let i = 0; i < stride; i++) {
      const x = raw[y * (stride + 1) + 1 + i];
      const a = i >= 4 ? out[y * stride + i - 4] : 0;
      const b = y > 0 ? out[(y - 1) * stride + i] : 0;
      const c = i >= 4 && y > 0 ? out[(y - 1) * stride + i - 4] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const predictor = [0, a, b, (a + b) >> 1, paeth][filter];
      out[y * stride + i] = (x + predictor) & 0xff;
    }
  }
  const pixel = (px, py) => [...out.subarray(py * stride + px * 4, py * stride + px * 4 + 4)];
  return { ihdr, width, height, chunks, out, pixel };
}

describe('logo', () => {
  const png = decodePng(readFileSync(join(UI, 'logo.png')));

  test('512 by 512, 8-bit RGBA, not interlaced, 2835 pixels per metre', () => {
    assert.equal(png.width, 512);
    assert.equal(png.height, 512);
    assert.deepEqual([...png.ihdr.subarray(8)], [8, 6, 0, 0, 0]);
    const phys = png.chunks.get('pHYs');
    assert.ok(phys, 'pHYs chunk');
    assert.deepEqual([phys.readUInt32BE(0), phys.readUInt32BE(4), phys[8]], [2835, 2835, 1]);
  });

  test('a white rounded tile with transparent corners and a navy mark', () => {
    for (const [x, y] of [[0, 0], [511, 0], [0, 511], [511, 511]]) assert.equal(png.pixel(x, y)[3], 0, `corner ${x},${y}`);
    for (const [x, y] of [[256, 2], [2, 256], [509, 256], [256, 509]]) {
      assert.deepEqual(png.pixel(x, y), [255, 255, 255, 255], `tile edge ${x},${y}`);
    }
    let navy = 0;
    for (let i = 0; i < png.out.length; i += 4) {
      if (png.out[i] === 0x03 && png.out[i + 1] === 0x1b && png.out[i + 2] === 0x3c && png.out[i + 3] === 255) navy++;
    }
    assert.ok(navy > 512 * 512 * 0.1, `the mark covers ${navy} pixels`);
  });
});

describe('page files', () => {
  test('the document has no inline script, inline style or handler attribute', () => {
    const html = read('index.html');
    for (const script of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)) {
      assert.match(script[1], /\bsrc="app\.js"/);
      assert.equal(script[2], '');
    }
    assert.doesNotMatch(html, /<style\b/i);
    assert.doesNotMatch(html, /\sstyle=/i);
    assert.doesNotMatch(html, /\son[a-z]+=/i);
    assert.doesNotMatch(html, /(src|href)="(?!(tokens\.css|style\.css|app\.js|logo\.png)")/, 'only the page\'s own files');
  });

  test('the script uses no timer, storage, cookie or network', () => {
    const js = read('app.js');
    for (const api of ['setTimeout', 'setInterval', 'requestAnimationFrame', 'localStorage', 'sessionStorage',
      'indexedDB', 'cookie', 'fetch', 'XMLHttpRequest', 'WebSocket', 'EventSource', 'sendBeacon', 'import', 'eval']) {
      assert.ok(!js.includes(api), api);
    }
  });
});
