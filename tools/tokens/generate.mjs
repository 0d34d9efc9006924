// Writes setup/ui/tokens.css from tokens.json.
//   node tools/tokens/generate.mjs           rewrite the style sheet
//   node tools/tokens/generate.mjs --check   fail if the committed file differs
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const SOURCE = join(here, 'tokens.json');
const TARGET = join(root, 'setup', 'ui', 'tokens.css');

// Group name, how many tokens it must hold, and a check of one value.
const GROUPS = [
  ['colours', 34, (v) => HEX.test(v.light) && HEX.test(v.dark)],
  ['radii', 4, (v) => /^\d+(\.\d+)?(rem|px)$/.test(v)],
  ['spacings', 2, (v) => /^\d+(\.\d+)?(rem|px)$/.test(v)],
  ['weights', 1, (v) => /^[1-9]00$/.test(v)],
  ['shadows', 4, (v) => typeof v === 'string' && !v.includes('#')],
];
const HEX = /^#[0-9a-f]{6}$/;
const NAME = /^[a-z][a-z0-9]*(-[a-z0-9]+)*$/;

export function generate(source) {
  const lines = [];
  const dark = [];
  for (const [group, count, valid] of GROUPS) {
    const entries = Object.entries(source[group] ?? {});
    if (entries.length !== count) throw new Error(`${group}: ${entries.length} tokens, want ${count}`);
    for (const [name, value] of entries) {
      if (!NAME.test(name)) throw new Error(`${group}: bad token name "${name}"`);
      if (!valid(value)) throw new Error(`${group}: bad value for "${name}": ${JSON.stringify(value)}`);
      if (group === 'colours') {
        lines.push(`  --token-${name}: ${value.light};`);
        dark.push(`  --token-${name}: ${value.dark};`);
      } else {
        lines.push(`  --token-${name}: ${value};`);
      }
    }
  }
  const from = relative(root, SOURCE);
  return [
    `/* Generated from ${from} by ${relative(root, fileURLToPath(import.meta.url))}.`,
    ' * Do not edit: change the token source and run the generator again. */',
    ':root {',
    ...lines,
    '}',
    '',
    'html.dark {',
    ...dark,
    '}',
    '',
  ].join('\n');
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const css = generate(JSON.parse(readFileSync(SOURCE, 'utf8')));
  if (process.argv.includes('--check')) {
    let committed = '';
    try {
      committed = readFileSync(TARGET, 'utf8');
    } catch {}
    if (committed !== css) {
      console.error(`${relative(root, TARGET)} is not what the generator writes; run node ${relative(root, fileURLToPath(import.meta.url))}`);
      process.exit(1);
    }
  } else {
    writeFileSync(TARGET, css);
  }
}
