// The bridge between a page and the native side, put into every page before
// its own scripts run. It defines window.__SHELL__ and moves the window when
// a drag region of the page is pressed.
(function () {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.quibrelInvoke;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const stringify = JSON.stringify;

  // Every call is one JSON text; the native side answers with the text
  // {"ok": true|false, "value": ...}.
  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      let message;
      try {
        message = stringify({ cmd: String(cmd), args: args === undefined ? null : args });
      } catch (error) {
        reject(String(error));
        return;
      }
      post(message).then(function (text) {
        let reply;
        try {
          reply = parse(text);
        } catch (error) {
          reject(String(error));
          return;
        }
        if (reply.ok) resolve(reply.value);
        else reject(reply.value);
      }, function (error) {
        reject(error && error.message !== undefined ? error.message : String(error));
      });
    });
  }

  function getCurrentWindow() {
    return Object.freeze({
      close: function () { return invoke('plugin:window|close'); },
      minimize: function () { return invoke('plugin:window|minimize'); },
    });
  }

  const shell = Object.freeze({
    core: Object.freeze({ invoke: invoke }),
    window: Object.freeze({ getCurrentWindow: getCurrentWindow }),
  });
  Object.defineProperty(window, '__SHELL__', { value: shell, writable: false, configurable: false, enumerable: false });

  // A press of the primary button on a marked element itself (never on one of
  // its children, never on a control) moves the window; a double press asks
  // for the maximise toggle.
  const CONTROLS = ['A', 'BUTTON', 'INPUT', 'LABEL', 'OPTION', 'SELECT', 'TEXTAREA'];
  window.addEventListener('mousedown', function (event) {
    if (event.button !== 0) return;
    const target = event.target;
    if (!(target instanceof Element) || !target.hasAttribute('data-drag-region')) return;
    if (CONTROLS.indexOf(target.tagName) !== -1) return;
    if (event.detail === 2) {
      invoke('plugin:window|internal_toggle_maximize').catch(function () {});
    } else if (event.detail === 1) {
      event.preventDefault();
      invoke('plugin:window|start_dragging').catch(function () {});
    }
  }, true);
})();
