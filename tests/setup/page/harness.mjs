// Opens the setup page in Debian's chromium with a stand-in for the shell's
// bridge that records every call and leaves each one for the test to answer.
// With `bridge: 'shell'` the shell's own bridge script runs instead, over a
// stand-in for the webview's message channel.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serve } from './server.mjs';

export const UI = resolve(fileURLToPath(new URL('../../../setup/ui', import.meta.url)));
const BROWSER = process.env.QUIBREL_CHROMIUM || '/usr/bin/chromium';
const SHELL_BRIDGE = fileURLToPath(new URL('../../../shell/bridge.js', import.meta.url));

// Runs in the page before any of its own scripts.
function standIn({ language, bridge }) {
  if (language !== null) {
    Object.defineProperty(Navigator.prototype, 'language', { get: () => language, configurable: true });
  }
  const record = {
    calls: [], // { name, args } in call order
    settlers: [], // the matching { resolve, reject }
    violations: [],
    langChanges: [], // [oldValue, newValue] of the root element's lang attribute
  };
  window.__standIn = record;
  document.addEventListener('securitypolicyviolation', (e) => {
    record.violations.push(`${e.violatedDirective} ${e.blockedURI}`);
  });
  new MutationObserver((changes) => {
    for (const c of changes) record.langChanges.push([c.oldValue, c.target.getAttribute('lang')]);
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['lang'], attributeOldValue: true });
  if (!bridge) return;
  if (bridge === 'shell') {
    // The channel takes one JSON text per call and answers with the text
    // {"ok": true|false, "value": ...}.
    const answer = (settle, ok) => (value) => settle(JSON.stringify({ ok, value }));
    window.webkit = {
      messageHandlers: {
        quibrelInvoke: {
          postMessage: (text) =>
            new Promise((resolve) => {
              const { cmd, args } = JSON.parse(text);
              record.calls.push({ name: cmd, args });
              record.settlers.push({ resolve: answer(resolve, true), reject: answer(resolve, false) });
            }),
        },
      },
    };
    return;
  }
  const call = (name, args) =>
    new Promise((resolve, reject) => {
      record.calls.push({ name, args: args === undefined ? null : args });
      record.settlers.push({ resolve, reject });
    });
  const current = {
    close: () => call('plugin:window|close'),
    minimize: () => call('plugin:window|minimize'),
  };
  // Nothing here depends on `this`: the page may call invoke detached.
  window.__SHELL__ = {
    core: { invoke: (name, args) => call(name, args) },
    window: { getCurrentWindow: () => current },
  };
}

export async function startBrowser() {
  const site = await serve(UI);
  const profile = mkdtempSync(join(tmpdir(), 'quibrel-page-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: BROWSER,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
    viewport: { width: 660, height: 440 },
    deviceScaleFactor: 1,
  });
  // Only bounds a failing wait; a passing one ends on the page's own signal.
  context.setDefaultTimeout(10_000);
  return {
    site,
    context,
    async open(options = {}) {
      return openPage(context, site, options);
    },
    async stop() {
      await context.close();
      await site.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// `allowErrors`: an uncaught error in the page is expected; otherwise it ends
// every pending wait at once (a script that does not run makes no calls).
async function openPage(context, site, { language = 'tr-TR', bridge = true, allowErrors = false } = {}) {
  const page = await context.newPage();
  const console = [];
  const errors = [];
  let fault;
  const broken = new Promise((_, reject) => (fault = reject));
  broken.catch(() => {});
  const guard = (promise) => Promise.race([promise, broken]);
  page.on('console', (m) => console.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => {
    errors.push(String(e));
    if (!allowErrors) fault(new Error(`error in the page: ${e}`));
  });
  await page.addInitScript(standIn, { language, bridge });
  if (bridge === 'shell') await page.addInitScript({ content: readFileSync(SHELL_BRIDGE, 'utf8') });
  await page.goto(`${site.origin}/index.html`);
  const p = {
    page,
    console,
    errors,
    // Resolves with call number `i` (from 0) once the page has made it.
    async call(i) {
      await guard(page.waitForFunction((n) => window.__standIn.calls.length > n, i));
      return page.evaluate((n) => window.__standIn.calls[n], i);
    },
    names: () => page.evaluate(() => window.__standIn.calls.map((c) => c.name)),
    // Answers call `i`: resolve with `value`, or reject with `reason`.
    resolve: (i, value = null) => page.evaluate(([n, v]) => window.__standIn.settlers[n].resolve(v), [i, value]),
    reject: (i, reason) => page.evaluate(([n, r]) => window.__standIn.settlers[n].reject(r), [i, reason]),
    record: () => page.evaluate(() => {
      const { calls, violations, langChanges } = window.__standIn;
      return { calls, violations, langChanges };
    }),
    view: () => page.evaluate(view),
    // Waits until `fn(arg)` holds in the page, or until the status line reads `text`.
    until: (fn, arg) => guard(page.waitForFunction(fn, arg)),
    async status(text) {
      await guard(page.waitForFunction((t) => document.getElementById('status').textContent === t, text));
    },
    close: () => page.close(),
  };
  return p;
}

// What a person sees of the page: texts and which controls are usable or shown.
function view() {
  const $ = (id) => document.getElementById(id);
  return {
    lang: document.documentElement.lang,
    select: $('lang').value,
    status: $('status').textContent,
    primary: $('primary').textContent,
    primaryDisabled: $('primary').disabled,
    selectDisabled: $('lang').disabled,
    progress: !$('progress').hidden,
    launchRow: !$('launchRow').hidden,
    classic: !$('classic').hidden,
    error: !$('error').hidden,
    errorText: $('error').textContent,
    classicText: $('classic').textContent,
    launchText: document.querySelector('[data-t="launch"]').textContent,
    launchChecked: $('launch').checked,
    version: $('ver').textContent,
  };
}
