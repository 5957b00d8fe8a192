// Plays the operator at the browser: opens a sign-in address in headless
// Chromium, fills the sign-in server's login form with the given user when it
// appears, and ends once the tool's callback page has taken the answer (or
// after a minute). Chromium is driven over its DevTools pipe, so no other
// package is needed.
//
//   node browser.mjs --user NAME --password SECRET URL -- CHROMIUM [ARGS...]
//
// Prints the pages it passed through, one address a line, to standard error.
import { spawn } from 'node:child_process';

function option(name) {
  const i = process.argv.indexOf(`--${name}`);
  return i < 0 ? undefined : process.argv[i + 1];
}

const split = process.argv.indexOf('--');
if (split < 0) {
  console.error('usage: browser.mjs --user NAME --password SECRET URL -- CHROMIUM [ARGS...]');
  process.exit(2);
}
const [chromium, ...chromiumArgs] = process.argv.slice(split + 1);
const url = process.argv[split - 1];
const user = option('user') || '';
const password = option('password') || '';
const limitMs = Number(option('timeout-ms') || 60000);

const browser = spawn(chromium, [...chromiumArgs, '--remote-debugging-pipe', 'about:blank'], {
  stdio: ['ignore', 'inherit', 'inherit', 'pipe', 'pipe'],
});
const toBrowser = browser.stdio[3];
const fromBrowser = browser.stdio[4];

let nextId = 1;
const waiting = new Map();
let pending = Buffer.alloc(0);
fromBrowser.on('data', (chunk) => {
  pending = Buffer.concat([pending, chunk]);
  for (let end = pending.indexOf(0); end >= 0; end = pending.indexOf(0)) {
    const message = JSON.parse(pending.subarray(0, end).toString('utf8'));
    pending = pending.subarray(end + 1);
    const w = waiting.get(message.id);
    if (!w) continue;
    waiting.delete(message.id);
    if (message.error) w.reject(new Error(message.error.message));
    else w.resolve(message.result);
  }
});

function send(method, params = {}, sessionId = undefined) {
  const id = nextId++;
  toBrowser.write(`${JSON.stringify({ id, method, params, sessionId })}\0`);
  return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Runs in the page: fills and sends the login form once, and reports where
// the page is and what the callback page shows.
const step = `(() => {
  const form = document.getElementById('login');
  if (form && !form.dataset.sent) {
    form.dataset.sent = '1';
    document.getElementById('username').value = ${JSON.stringify(user)};
    document.getElementById('password').value = ${JSON.stringify(password)};
    form.submit();
    return { at: location.href, did: 'login' };
  }
  const heading = document.getElementById('heading');
  const error = document.getElementById('error');
  return { at: location.href, heading: heading ? heading.textContent : '',
           error: error ? error.textContent : '' };
})()`;

async function run() {
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  await send('Page.enable', {}, sessionId);
  await send('Page.navigate', { url }, sessionId);
  const deadline = Date.now() + limitMs;
  let last = '';
  while (Date.now() < deadline) {
    await sleep(100);
    let state;
    try {
      const r = await send('Runtime.evaluate', { expression: step, returnByValue: true }, sessionId);
      state = r.result.value || {};
    } catch {
      return 0;  // the callback page closed its tab: the answer was taken
    }
    if (state.at !== last) console.error(`browser: at ${state.at}`);
    last = state.at;
    if (state.error) console.error(`browser: page says ${state.error}`);
    if (state.heading && state.heading !== 'one sec...') {
      console.error(`browser: callback page shows "${state.heading}"`);
      // Give the page's post to the program a moment to complete.
      await sleep(500);
      return state.heading.startsWith('Error') ? 1 : 0;
    }
  }
  console.error('browser: no answer within the time limit');
  return 1;
}

let status = 1;
try {
  status = await run();
} catch (err) {
  console.error(`browser: ${err.message}`);
}
try {
  await Promise.race([send('Browser.close'), sleep(2000)]);
} catch {
  // already gone
}
browser.kill('SIGTERM');
process.exit(status);
