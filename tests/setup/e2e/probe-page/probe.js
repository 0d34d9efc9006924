'use strict';
// Runs from the page's own origin, so the page's policy allows it; the inline
// script above it must not have run.
const show = (id, text) => { document.getElementById(id).textContent = text; };
window.__SHELL__.core.invoke('plugin:window|maximize').then(
  (value) => show('maximize', 'resolved: ' + JSON.stringify(value)),
  (reason) => show('maximize', 'rejected: ' + String(reason)));
show('ready', 'probe script ran');
