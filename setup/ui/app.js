'use strict';

// The shell's bridge is the page's only way out; without it nothing below runs.
const invoke = window.__SHELL__.core.invoke;
const win = window.__SHELL__.window.getCurrentWindow();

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

// The primary button's text key by state.
const PRIMARY = { welcome: 'install', installing: 'install', done: 'finish', failed: 'retry' };

const sysLang = String(navigator.language || '').toLowerCase();
let lang = sysLang.startsWith('az') ? 'az' : sysLang.startsWith('tr') ? 'tr' : 'en';
let state = 'welcome';

const byId = (id) => document.getElementById(id);
const select = byId('lang');
const status = byId('status');
const error = byId('error');
const progress = byId('progress');
const launchRow = byId('launchRow');
const launchBox = byId('launch');
const classic = byId('classic');
const primary = byId('primary');
const ver = byId('ver');

function render() {
  const t = TEXT[lang];
  document.documentElement.lang = lang;
  for (const el of document.querySelectorAll('[data-t]')) el.textContent = t[el.dataset.t];
  status.textContent = t[state];
  primary.textContent = t[PRIMARY[state]];
  const busy = state === 'installing';
  primary.disabled = busy;
  select.disabled = busy;
  progress.hidden = !busy;
  launchRow.hidden = state !== 'done';
  classic.hidden = state !== 'failed';
  // The message itself stays until the next failure replaces it.
  error.hidden = state !== 'failed';
}

// Shows a rejection exactly as the native side or the shell wrote it.
function fail(reason) {
  state = 'failed';
  error.textContent = String(reason);
  render();
}

async function runInstall() {
  state = 'installing';
  render();
  try {
    await invoke('install');
  } catch (reason) {
    fail(reason);
    return;
  }
  state = 'done';
  render();
}

primary.addEventListener('click', () => {
  if (state !== 'done') {
    runInstall();
  } else if (!launchBox.checked) {
    win.close();
  } else {
    // A successful launch ends the setup from the native side.
    invoke('launch').catch(fail);
  }
});

classic.addEventListener('click', () => {
  invoke('fallback_classic').catch(fail);
});

select.addEventListener('change', () => {
  lang = select.value;
  render();
});

byId('min').addEventListener('click', () => {
  win.minimize();
});

byId('close').addEventListener('click', () => {
  // Closing would not stop a running installer, only hide its result.
  if (state !== 'installing') win.close();
});

select.value = lang;
invoke('version').then((version) => {
  ver.textContent = 'v' + version;
});
render();
