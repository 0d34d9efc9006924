// A static server for the page's five files, sending them with the content
// security policy that the program sends: its own origin only, plus the hash
// of the exact script bytes served.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';

const TYPES = {
  '/index.html': 'text/html; charset=utf-8',
  '/tokens.css': 'text/css; charset=utf-8',
  '/style.css': 'text/css; charset=utf-8',
  '/app.js': 'text/javascript; charset=utf-8',
  '/logo.png': 'image/png',
};

export function scriptHash(bytes) {
  return `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;
}

export function policyFor(scriptBytes) {
  return `default-src 'self'; script-src 'self' ${scriptHash(scriptBytes)}; style-src 'self'; img-src 'self'`;
}

// Serves `folder` on 127.0.0.1 at a free port; resolves to { origin, policy, requests, close }.
export async function serve(folder) {
  const files = new Map(Object.keys(TYPES).map((path) => [path, readFileSync(join(folder, path))]));
  const policy = policyFor(files.get('/app.js'));
  const requests = [];
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://localhost').pathname;
    requests.push(path);
    const body = files.get(path);
    if (req.method !== 'GET' || !body) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      return;
    }
    res.writeHead(200, {
      'Content-Type': TYPES[path],
      'Content-Length': body.length,
      'Content-Security-Policy': policy,
      'Cache-Control': 'no-store',
    });
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const close = () => new Promise((resolve) => server.close(resolve));
  return { origin, policy, requests, close };
}
