// The setup page in a real browser, driven through a stand-in for the shell's
// bridge: every command the page sends is recorded and answered by the test.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startBrowser } from './harness.mjs';

const SCREENSHOTS = process.env.QUIBREL_PAGE_SCREENSHOTS || join(tmpdir(), 'quibrel-page-screenshots');

const TEXT = {
  tr: {
    welcome: 'Kuruluma hazır',
    installing: 'Kuruluyor\u2026',
    done: 'Kurulum tamamlandı',
    failed: 'Kurulum tamamlanamadı',
    install: 'Kur',
    finish: 'Bitir',
    retry: 'Tekrar dene',
    classic: 'Klasik kurulumu aç',
    launch: 'Quibrel\u2019u başlat',
  },
  en: {
    welcome: 'Ready to install',
    installing: 'Installing\u2026',
    done: 'Installation complete',
    failed: 'Installation failed',
    install: 'Install',
    finish: 'Finish',
    retry: 'Try again',
    classic: 'Open classic installer',
    launch: 'Launch Quibrel',
  },
  az: {
    welcome: 'Quraşdırmaya hazırdır',
    installing: 'Quraşdırılır\u2026',
    done: 'Quraşdırma tamamlandı',
    failed: 'Quraşdırma tamamlanmadı',
    install: 'Quraşdır',
    finish: 'Bitir',
    retry: 'Yenidən cəhd et',
    classic: 'Klassik quraşdırmanı aç',
    launch: 'Quibrel-u başlat',
  },
};

// What each state shows: the primary button's text key, whether the primary
// button and the language select are disabled, and which parts are shown.
const STATES = {
  welcome: { primary: 'install', busy: false, progress: false, launchRow: false, failedParts: false },
  installing: { primary: 'install', busy: true, progress: true, launchRow: false, failedParts: false },
  done: { primary: 'finish', busy: false, progress: false, launchRow: true, failedParts: false },
  failed: { primary: 'retry', busy: false, progress: false, launchRow: false, failedParts: true },
};

const INSTALL_FAILURE = 'kurulum hata koduyla bitti (exit code: 0xc0000005)';

function expectState(view, lang, state) {
  const s = STATES[state];
  const t = TEXT[lang];
  assert.deepEqual(
    {
      lang: view.lang, select: view.select, status: view.status, primary: view.primary,
      primaryDisabled: view.primaryDisabled, selectDisabled: view.selectDisabled,
      progress: view.progress, launchRow: view.launchRow, classic: view.classic, error: view.error,
      classicText: view.classicText, launchText: view.launchText,
    },
    {
      lang, select: lang, status: t[state], primary: t[s.primary],
      primaryDisabled: s.busy, selectDisabled: s.busy,
      progress: s.progress, launchRow: s.launchRow, classic: s.failedParts, error: s.failedParts,
      classicText: t.classic, launchText: t.launch,
    },
    `${state} in ${lang}`,
  );
}

let browser;
before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser?.stop();
});

// Opens the page and answers its start-up `version` call.
async function start(options = {}) {
  const p = await browser.open(options);
  const first = await p.call(0);
  assert.deepEqual(first, { name: 'version', args: null });
  await p.resolve(0, '0.1.44');
  await p.until(() => document.getElementById('ver').textContent !== '');
  return p;
}

// Clicks `selector` and waits for the call that this makes; gives its number.
async function clickForCall(p, selector, name) {
  const n = (await p.names()).length;
  await p.page.click(selector);
  const call = await p.call(n);
  assert.deepEqual(call, { name, args: null });
  return n;
}

// Takes a fresh page from welcome to `state`; the install call of the last
// attempt is answered as the state needs.
async function reach(p, state, lang = 'tr', failure = INSTALL_FAILURE) {
  if (state === 'welcome') return;
  const install = await clickForCall(p, '#primary', 'install');
  await p.status(TEXT[lang].installing);
  if (state === 'done') {
    await p.resolve(install);
    await p.status(TEXT[lang].done);
  } else if (state === 'failed') {
    await p.reject(install, failure);
    await p.status(TEXT[lang].failed);
  }
}

// A round trip to the page: every reaction to an earlier answer has run.
const settle = (p) => p.page.evaluate(() => true);

describe('language', () => {
  const cases = [
    ['az', 'az'],
    ['AZ-Latn', 'az'],
    ['AZ', 'az'],
    ['tr-TR', 'tr'],
    ['TR', 'tr'],
    ['en-US', 'en'],
    ['de', 'en'],
    ['', 'en'],
    ['C', 'en'],
  ];
  for (const [tag, code] of cases) {
    test(`tag "${tag}" gives ${code}; the root language is "tr" until the first render`, async () => {
      const p = await start({ language: tag });
      const { langChanges } = await p.record();
      assert.deepEqual(langChanges[0], ['tr', code]);
      expectState(await p.view(), code, 'welcome');
      await p.close();
    });
  }

  test('changing the language keeps the state, the message and the box', async () => {
    const p = await start({ language: 'tr-TR' });
    await reach(p, 'failed');
    for (const lang of ['en', 'az', 'tr']) {
      await p.page.selectOption('#lang', lang);
      await p.status(TEXT[lang].failed);
      const view = await p.view();
      expectState(view, lang, 'failed');
      assert.equal(view.errorText, INSTALL_FAILURE);
    }
    await p.close();
  });
});

describe('states and transitions', () => {
  for (const lang of ['tr', 'en', 'az']) {
    test(`every state in ${lang}, with a failed install and a successful retry`, async () => {
      const p = await start({ language: { tr: 'tr-TR', en: 'en-GB', az: 'az-Latn-AZ' }[lang] });
      expectState(await p.view(), lang, 'welcome');
      await reach(p, 'installing', lang);
      expectState(await p.view(), lang, 'installing');
      await p.reject(1, INSTALL_FAILURE);
      await p.status(TEXT[lang].failed);
      expectState(await p.view(), lang, 'failed');
      assert.equal((await p.view()).errorText, INSTALL_FAILURE);

      const retry = await clickForCall(p, '#primary', 'install');
      await p.status(TEXT[lang].installing);
      expectState(await p.view(), lang, 'installing');
      await p.resolve(retry);
      await p.status(TEXT[lang].done);
      const done = await p.view();
      expectState(done, lang, 'done');
      assert.equal(done.launchChecked, true, 'the launch box starts ticked');
      assert.deepEqual(await p.names(), ['version', 'install', 'install']);
      await p.close();
    });
  }

  test('finish with the box cleared closes the window and starts nothing', async () => {
    const p = await start();
    await reach(p, 'done');
    await p.page.uncheck('#launch');
    await clickForCall(p, '#primary', 'plugin:window|close');
    assert.deepEqual(await p.names(), ['version', 'install', 'plugin:window|close']);
    await p.close();
  });

  test('finish with the box ticked calls launch and leaves the end to the native side', async () => {
    const p = await start();
    await reach(p, 'done');
    const launch = await clickForCall(p, '#primary', 'launch');
    await p.resolve(launch);
    await settle(p);
    expectState(await p.view(), 'tr', 'done');
    assert.deepEqual(await p.names(), ['version', 'install', 'launch']);
    await p.close();
  });

  test('a rejected launch fails, and the primary button then installs again', async () => {
    const p = await start();
    await reach(p, 'done');
    const launch = await clickForCall(p, '#primary', 'launch');
    const message = 'uygulama açılamadı: Sistem belirtilen dosyayı bulamıyor. (os error 2)';
    await p.reject(launch, message);
    await p.status(TEXT.tr.failed);
    const view = await p.view();
    expectState(view, 'tr', 'failed');
    assert.equal(view.primary, 'Tekrar dene');
    assert.equal(view.errorText, message);
    await clickForCall(p, '#primary', 'install');
    await p.status(TEXT.tr.installing);
    await p.close();
  });

  const failures = [
    ['with a system error text', 'kurulum başlatılamadı: Erişim engellendi. (os error 5)'],
    ['with quotes, backslashes and markup', 'kayıttaki sürüm Some("<b>0.1.43</b> & \\\\ \\"x\\""), beklenen 0.1.44'],
    ['of the shell', 'Command install not found'],
    ['spread over two lines', 'geçici dosya yazılamadı: \nDisk dolu'],
  ];
  for (const [what, message] of failures) {
    test(`a rejected install ${what} is shown verbatim`, async () => {
      const p = await start();
      await reach(p, 'installing');
      await p.reject(1, message);
      await p.status(TEXT.tr.failed);
      assert.equal((await p.view()).errorText, message);
      assert.equal(await p.page.evaluate(() => document.getElementById('error').children.length), 0);
      await p.close();
    });
  }

  test('the classic button calls fallback_classic; a rejection shows the new message', async () => {
    const p = await start();
    await reach(p, 'failed');
    const classic = await clickForCall(p, '#classic', 'fallback_classic');
    const message = 'geçici dosya yazılamadı: Erişim engellendi. (os error 5)';
    await p.reject(classic, message);
    await p.until((m) => document.getElementById('error').textContent === m, message);
    expectState(await p.view(), 'tr', 'failed');
    await p.close();
  });

  // Minimise is pressed after close in each state: its call shows that the
  // close press has been handled, whether or not it made a call.
  const closeCases = [
    ['welcome', true],
    ['installing', false],
    ['done', true],
    ['failed', true],
  ];
  for (const [state, closes] of closeCases) {
    test(`close ${closes ? 'closes' : 'is ignored'} and minimise works in ${state}`, async () => {
      const p = await start();
      await reach(p, state);
      const before = (await p.names()).length;
      await p.page.click('#close');
      await p.page.click('#min');
      await p.call(before + (closes ? 1 : 0));
      const names = (await p.names()).slice(before);
      assert.deepEqual(names, closes ? ['plugin:window|close', 'plugin:window|minimize'] : ['plugin:window|minimize']);
      expectState(await p.view(), 'tr', state);
      await p.close();
    });
  }
});

describe('version line', () => {
  test('renders before the reply, then shows "v" and the version', async () => {
    const p = await browser.open();
    await p.call(0);
    const early = await p.view();
    expectState(early, 'tr', 'welcome');
    assert.equal(early.version, '');
    await p.resolve(0, '0.1.44');
    await p.until(() => document.getElementById('ver').textContent !== '');
    assert.equal((await p.view()).version, 'v0.1.44');
    assert.deepEqual(await p.names(), ['version']);
    await p.close();
  });

  test('a rejected version leaves the line empty and changes nothing else', async () => {
    const p = await browser.open({ allowErrors: true });
    await p.call(0);
    await p.reject(0, 'Command version not found');
    await settle(p);
    const view = await p.view();
    assert.equal(view.version, '');
    expectState(view, 'tr', 'welcome');
    assert.deepEqual(await p.names(), ['version']);
    await p.close();
  });

  test('without the shell\'s bridge the script stops and the page has no texts', async () => {
    const p = await browser.open({ bridge: false, allowErrors: true });
    await p.until(() => document.readyState === 'complete');
    const view = await p.view();
    assert.equal(view.lang, 'tr');
    assert.equal(view.status, '');
    assert.equal(view.primary, '');
    assert.ok(p.errors.some((e) => /TypeError/.test(e)), p.errors.join('\n'));
    await p.close();
  });
});

describe('content security policy', () => {
  test('a run through every state reports no violation and loads only the page\'s files', async () => {
    browser.site.requests.length = 0;
    const p = await start();
    await reach(p, 'failed');
    await p.reject(await clickForCall(p, '#classic', 'fallback_classic'), 'kurulum başlatılamadı: x');
    await p.until(() => document.getElementById('error').textContent === 'kurulum başlatılamadı: x');
    await p.resolve(await clickForCall(p, '#primary', 'install'));
    await p.status(TEXT.tr.done);
    await p.reject(await clickForCall(p, '#primary', 'launch'), 'kurulan uygulama bulunamadı');
    await p.status(TEXT.tr.failed);
    await p.page.selectOption('#lang', 'en');
    await p.status(TEXT.en.failed);
    await settle(p);
    const { violations } = await p.record();
    assert.deepEqual(violations, []);
    assert.deepEqual(p.console.filter((m) => /content.security/i.test(m)), []);
    const fetched = new Set(browser.site.requests.filter((r) => r !== '/favicon.ico'));
    assert.deepEqual([...fetched].sort(), ['/app.js', '/index.html', '/logo.png', '/style.css', '/tokens.css']);
    await p.close();
  });

  test('the policy is in force: an inline script is refused and reported', async () => {
    const p = await start();
    const response = await p.page.request.get(`${browser.site.origin}/index.html`);
    assert.equal(response.headers()['content-security-policy'], browser.site.policy);
    const reported = p.page.waitForEvent('console', (m) => /Content Security Policy/.test(m.text()));
    await p.page.evaluate(() => {
      const s = document.createElement('script');
      s.textContent = 'window.inlineRan = true';
      document.head.append(s);
    });
    await p.until(() => window.__standIn.violations.length > 0);
    await reported;
    assert.equal(await p.page.evaluate(() => window.inlineRan), undefined);
    assert.match((await p.record()).violations[0], /^script-src/);
    await p.close();
  });
});

describe('look', () => {
  const displays = () =>
    Object.fromEntries(['progress', 'launchRow', 'classic', 'error'].map((id) => [id, getComputedStyle(document.getElementById(id)).display]));

  const hiddenCases = [
    ['welcome', { progress: 'none', launchRow: 'none', classic: 'none', error: 'none' }],
    ['installing', { progress: 'block', launchRow: 'none', classic: 'none', error: 'none' }],
    ['done', { progress: 'none', launchRow: 'flex', classic: 'none', error: 'none' }],
    ['failed', { progress: 'none', launchRow: 'none', classic: 'block', error: 'block' }],
  ];
  for (const [state, expected] of hiddenCases) {
    test(`the hidden attribute beats every display rule in ${state}`, async () => {
      const p = await start();
      await reach(p, state);
      assert.deepEqual(await p.page.evaluate(displays), expected);
      await p.close();
    });
  }

  test('the primary button at half opacity with the default cursor only while installing', async () => {
    const p = await start();
    const primary = () => {
      const s = getComputedStyle(document.getElementById('primary'));
      return [s.opacity, s.cursor];
    };
    assert.deepEqual(await p.page.evaluate(primary), ['1', 'pointer']);
    await reach(p, 'installing');
    assert.deepEqual(await p.page.evaluate(primary), ['0.5', 'default']);
    await p.close();
  });

  test('the bar sweeps the 320px track by the 1.2 s slide animation', async () => {
    const p = await start();
    await reach(p, 'installing');
    const bar = await p.page.evaluate(() => {
      const track = document.getElementById('progress');
      const span = track.querySelector('span');
      const s = getComputedStyle(span);
      const [animation] = span.getAnimations();
      return {
        name: s.animationName,
        duration: s.animationDuration,
        timing: s.animationTimingFunction,
        count: s.animationIterationCount,
        track: [track.getBoundingClientRect().width, track.getBoundingClientRect().height, getComputedStyle(track).overflow],
        bar: [span.offsetWidth, span.offsetHeight],
        frames: animation.effect.getKeyframes().map((k) => k.transform),
      };
    });
    assert.deepEqual(bar, {
      name: 'slide',
      duration: '1.2s',
      timing: 'ease-in-out',
      count: 'infinite',
      track: [320, 4, 'hidden'],
      bar: [112, 4],
      frames: ['translateX(-100%)', 'translateX(290%)'],
    });
    await p.close();
  });

  const hoverCases = [
    ['close', ['rgb(248, 113, 113)', 'rgb(255, 255, 255)']],
    ['min', ['rgb(10, 22, 40)', 'rgb(243, 244, 246)']],
  ];
  for (const [id, colours] of hoverCases) {
    test(`hovering #${id} gives it ${colours.join(' on ')}`, async () => {
      const p = await start();
      const current = (el) => {
        const s = getComputedStyle(document.getElementById(el));
        return [s.backgroundColor, s.color];
      };
      assert.deepEqual(await p.page.evaluate(current, id), ['rgba(0, 0, 0, 0)', 'rgb(148, 163, 184)']);
      await p.page.hover(`#${id}`);
      await p.until(([el, want]) => {
        const s = getComputedStyle(document.getElementById(el));
        return s.backgroundColor === want[0] && s.color === want[1];
      }, [id, colours]);
      await p.close();
    });
  }

  test('the language select is only its text and a mark on the bar, and presses on the mark reach it', async () => {
    const p = await start();
    const look = await p.page.evaluate(() => {
      const select = document.getElementById('lang');
      const s = getComputedStyle(select);
      const mark = getComputedStyle(select.parentElement, '::after');
      const box = select.getBoundingClientRect();
      return {
        appearance: s.appearance,
        background: [s.backgroundColor, s.backgroundImage],
        border: [s.borderTopStyle, s.borderRightStyle, s.borderBottomStyle, s.borderLeftStyle],
        colour: s.color,
        font: s.font === getComputedStyle(document.body).font,
        cursor: s.cursor,
        outline: s.outlineStyle,
        mark: [mark.content, mark.borderRightColor, mark.borderBottomColor],
        underMark: document.elementFromPoint(box.right - 6, box.top + box.height / 2).id,
      };
    });
    assert.deepEqual(look, {
      appearance: 'none',
      background: ['rgba(0, 0, 0, 0)', 'none'],
      border: ['none', 'none', 'none', 'none'],
      colour: 'rgb(243, 244, 246)',
      font: true,
      cursor: 'pointer',
      outline: 'none',
      mark: ['""', 'rgb(148, 163, 184)', 'rgb(148, 163, 184)'],
      underMark: 'lang',
    });
    await p.close();
  });

  test('dark tokens in force and a long error wrapped within 520px', async () => {
    const p = await start();
    await reach(p, 'installing');
    await p.reject(1, 'kurulum başlatılamadı: '.repeat(8));
    await p.status(TEXT.tr.failed);
    const look = await p.page.evaluate(() => {
      const error = document.getElementById('error');
      const box = error.getBoundingClientRect();
      return {
        dark: document.documentElement.classList.contains('dark'),
        scheme: getComputedStyle(document.documentElement).colorScheme,
        background: getComputedStyle(document.body).backgroundColor,
        width: box.width,
        centre: Math.round(box.left + box.width / 2),
        lines: Math.round(box.height / parseFloat(getComputedStyle(error).lineHeight)),
        align: getComputedStyle(error).textAlign,
      };
    });
    assert.equal(look.dark, true);
    assert.equal(look.scheme, 'dark', 'native parts of the controls drawn dark');
    assert.equal(look.background, 'rgb(3, 7, 18)');
    assert.ok(look.width <= 520, `error line ${look.width}px wide`);
    assert.ok(look.lines >= 2, `${look.lines} lines`);
    assert.equal(look.centre, 330);
    assert.equal(look.align, 'center');
    await p.close();
  });

  test('drag regions: the bar and the middle area, with presses on the logo reaching the middle area', async () => {
    const p = await start();
    const regions = await p.page.evaluate(() => {
      const at = (el) => {
        const r = el.getBoundingClientRect();
        return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2).tagName.toLowerCase();
      };
      return {
        marked: [...document.querySelectorAll('[data-drag-region]')].map((e) => e.tagName.toLowerCase()),
        logo: at(document.querySelector('.logo')),
        heading: at(document.querySelector('h1')),
      };
    });
    assert.deepEqual(regions, { marked: ['header', 'main'], logo: 'main', heading: 'h1' });
    await p.close();
  });
});

describe('with the shell\'s own bridge script', () => {
  test('the page runs from start to the launch through the shell\'s bridge', async () => {
    const p = await start({ bridge: 'shell' });
    expectState(await p.view(), 'tr', 'welcome');
    assert.equal((await p.view()).version, 'v0.1.44');
    await reach(p, 'failed');
    assert.equal((await p.view()).errorText, INSTALL_FAILURE);
    await p.resolve(await clickForCall(p, '#primary', 'install'));
    await p.status(TEXT.tr.done);
    await clickForCall(p, '#primary', 'launch');
    await p.close();
  });

  // Where a press lands, and what the shell's drag handling then asks for.
  // Each press is followed by a minimise click, whose call shows that the
  // press has been handled whether or not it made a call.
  const presses = [
    ['the free part of the title bar', (b) => [b('.bar').left + 330, b('.bar').top + 22], 1, ['plugin:window|start_dragging']],
    ['the free part of the middle area', (b) => [b('main').left + 60, b('main').top + 60], 1, ['plugin:window|start_dragging']],
    ['the logo', (b) => [b('.logo').left + 44, b('.logo').top + 44], 1, ['plugin:window|start_dragging']],
    ['the title bar, twice', (b) => [b('.bar').left + 330, b('.bar').top + 22], 2,
      ['plugin:window|start_dragging', 'plugin:window|internal_toggle_maximize']],
    ['the heading', (b) => [b('h1').left + b('h1').width / 2, b('h1').top + b('h1').height / 2], 1, []],
    ['the status line', (b) => [b('.status').left + b('.status').width / 2, b('.status').top + 8], 1, []],
    ['the footer', (b) => [b('footer').left + 30, b('footer').top + 30], 1, []],
  ];
  for (const [where, point, count, expected] of presses) {
    test(`a press on ${where} asks for ${expected.join(' and ') || 'nothing'}`, async () => {
      const p = await start({ bridge: 'shell' });
      const boxes = await p.page.evaluate(() =>
        Object.fromEntries(['.bar', 'main', '.logo', 'h1', '.status', 'footer'].map((s) => [s, document.querySelector(s).getBoundingClientRect().toJSON()])));
      const [x, y] = point((s) => boxes[s]);
      const before = (await p.names()).length;
      await p.page.mouse.click(x, y, { clickCount: count });
      await p.page.click('#min');
      await p.call(before + expected.length);
      assert.deepEqual((await p.names()).slice(before), [...expected, 'plugin:window|minimize']);
      await p.close();
    });
  }
});

describe('screenshots', () => {
  for (const state of Object.keys(STATES)) {
    test(`${state}.png`, async () => {
      const p = await start({ language: 'tr-TR' });
      await reach(p, state, 'tr', 'kurulum başlatılamadı: Sistem belirtilen dosyayı bulamıyor. (os error 2)');
      await p.page.mouse.move(4, 200); // no hover on the buttons
      // Stop the bar half-way through its sweep so that the picture shows it.
      await p.page.evaluate(() => document.getAnimations().forEach((a) => { a.pause(); a.currentTime = 600; }));
      mkdirSync(SCREENSHOTS, { recursive: true });
      await p.page.screenshot({ path: join(SCREENSHOTS, `${state}.png`) });
      await p.close();
    });
  }
});
