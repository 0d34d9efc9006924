// Drives the shell through its bridge and hands every outcome to the test
// program, which judges them.
const invoke = window.__SHELL__.core.invoke;

async function settle(promise) {
  try {
    return { ok: true, value: await promise };
  } catch (error) {
    return { ok: false, value: error };
  }
}

async function status(path) {
  try {
    const response = await fetch(path);
    return { status: response.status, type: response.headers.get('content-type'),
             policy: response.headers.get('content-security-policy') };
  } catch (error) {
    return { error: String(error) };
  }
}

(async () => {
  const results = {};
  results.echo = await settle(invoke('echo', { a: [1, 'ç'] }));
  results.echo_no_args = await settle(invoke('echo'));
  results.fail = await settle(invoke('fail'));
  results.worker = await settle(invoke('from_worker'));
  results.unknown = await settle(invoke('Echo'));
  results.maximize = await settle(invoke('plugin:window|maximize'));
  results.toggle = await settle(invoke('plugin:window|internal_toggle_maximize'));
  results.app_version = await settle(invoke('plugin:app|version'));
  let replaced = true;
  try { window.__SHELL__ = null; } catch (e) { /* strict code would throw */ }
  replaced = window.__SHELL__ === null;
  results.bridge_replaced = replaced;
  results.inline_ran = window.inlineRan === true;
  results.page = await status('test.html');
  results.style = await status('test.css');
  results.missing = await status('missing.js');
  results.traversal = await status('sub%2F..%2Ftest.html');
  await invoke('report', results);
})();
