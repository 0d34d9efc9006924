// Rewrites a PNG so that it carries only IHDR, pHYs (2835 px/m on both axes,
// i.e. 72 dpi), IDAT and IEND: renderers add chunks (gamma, text, time) that
// would make the committed file depend on the tool's version and the clock.
import { readFileSync, writeFileSync } from 'node:fs';
import { deflateSync, inflateSync } from 'node:zlib';

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const PIXELS_PER_METRE = 2835;

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

const [input, output] = process.argv.slice(2);
if (!input || !output) {
  console.error('usage: node set-phys.mjs <in.png> <out.png>');
  process.exit(2);
}
const png = readFileSync(input);
if (!png.subarray(0, 8).equals(SIGNATURE)) throw new Error(`${input}: not a PNG`);

let ihdr = null;
const idat = [];
for (let at = 8; at < png.length; ) {
  const length = png.readUInt32BE(at);
  const type = png.toString('latin1', at + 4, at + 8);
  const data = png.subarray(at + 8, at + 8 + length);
  if (type === 'IHDR') ihdr = data;
  if (type === 'IDAT') idat.push(data);
  at += 12 + length;
}
const width = ihdr.readUInt32BE(0);
const height = ihdr.readUInt32BE(4);
const [depth, colourType, , , interlace] = ihdr.subarray(8);
if (width !== 512 || height !== 512 || depth !== 8 || colourType !== 6 || interlace !== 0) {
  throw new Error(`${input}: want 512x512 8-bit RGBA, not interlaced`);
}

const phys = Buffer.alloc(9);
phys.writeUInt32BE(PIXELS_PER_METRE, 0);
phys.writeUInt32BE(PIXELS_PER_METRE, 4);
phys[8] = 1; // unit: metre

const pixels = deflateSync(inflateSync(Buffer.concat(idat)), { level: 9 });
writeFileSync(output, Buffer.concat([
  SIGNATURE, chunk('IHDR', ihdr), chunk('pHYs', phys), chunk('IDAT', pixels), chunk('IEND', Buffer.alloc(0)),
]));
