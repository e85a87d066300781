// Plays the browser build in headless Chromium as a visitor would, and keeps what it left:
//   node play.mjs --site DIR --out DIR [--levels N] [--timeout SECONDS] [--threads 0|1]
// (--threads 0 asks the page for its single-threaded build even where a threaded one is
// there; the page is always served cross-origin isolated)
// 1. opens the page at 540x960 with the scripted player (--autoplay --repeatable
//    --screenshots, so its frames can be held against a desktop run's), waits
//    for the game to end and saves its screenshots into OUT/screenshots;
// 2. reloads the page (the same browser profile, so the same IndexedDB) for a short run
//    without the player and saves the store it found, OUT/prefs.sqlite, and its log.
// Fails (exit 1) on any page error, console error or "[error]" line, or a non-zero exit code
// of the game. Chromium is Debian's (`chromium` on PATH, or $CHROMIUM).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import puppeteer from 'puppeteer-core';
import { serve } from './serve.mjs';

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}
const site = option('--site');
const out = option('--out');
const levels = option('--levels', '1');
const timeoutSeconds = Number(option('--timeout', '1200'));
const threads = option('--threads', '1');
if (!site || !out) {
  console.error('usage: node play.mjs --site DIR --out DIR [--levels N] [--timeout SECONDS]');
  process.exit(2);
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {}
  }
  throw new Error('play: no chromium on PATH (set CHROMIUM, or install Debian\'s chromium)');
}

const problems = [];
const logLines = [];
let run = 'play';
function watch(page) {
  page.on('console', (msg) => {
    const text = msg.text();
    logLines.push(`${run}: ${text}`);
    if (msg.type() === 'error' || text.includes('[error]')) problems.push(`${run}: console: ${text}`);
  });
  page.on('pageerror', (err) => problems.push(`${run}: page error: ${err.message}`));
  page.on('requestfailed', (req) => problems.push(`${run}: request failed: ${req.url()} ${req.failure()?.errorText}`));
  page.on('response', (res) => {
    if (res.status() >= 400) problems.push(`${run}: ${res.status()} for ${res.url()}`);
  });
}

// Waits for the game to report its exit code, then for the browser's storage to be written.
async function waitForEnd(page) {
  const started = Date.now();
  await page.waitForFunction(() => window.Module && window.Module.minivaExitCode !== undefined, {
    timeout: timeoutSeconds * 1000,
    polling: 1000,
  });
  await page.waitForFunction(
    () => (window.Module.minivaFolders || []).every((f) => !f.busy && !f.again),
    { timeout: 60000, polling: 200 },
  );
  const code = await page.evaluate(() => window.Module.minivaExitCode);
  console.log(`play: ${run} ended with exit code ${code} after ${((Date.now() - started) / 1000).toFixed(0)} s`);
  if (code !== 0) problems.push(`${run}: exit code ${code}`);
}

async function readFiles(page, dir) {
  return page.evaluate((d) => {
    const FS = window.Module.FS;
    let names = [];
    try {
      names = FS.readdir(d).filter((n) => n !== '.' && n !== '..');
    } catch {
      return {};
    }
    const files = {};
    for (const n of names) {
      if (FS.isDir(FS.stat(d + '/' + n).mode)) continue;
      const bytes = FS.readFile(d + '/' + n);
      let s = '';
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      files[n] = btoa(s);
    }
    return files;
  }, dir);
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'miniva-chromium-'));
const { server, url } = await serve(site);
const args = [
  '--headless=new',
  // WebGL 2 on the CPU: ANGLE over SwiftShader.
  '--use-angle=swiftshader',
  '--use-gl=angle',
  '--enable-unsafe-swiftshader',
  '--ignore-gpu-blocklist',
  // Nothing but the page talks to the network.
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-quic',
  '--no-first-run',
  '--no-default-browser-check',
  // Headless pages in the background would otherwise get fewer animation frames.
  '--disable-background-timer-throttling',
  '--disable-renderer-backgrounding',
  '--disable-backgrounding-occluded-windows',
  '--autoplay-policy=no-user-gesture-required',
];
// Chromium refuses to start as root with its sandbox; users are never root.
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({
  executablePath: findChromium(),
  headless: true,
  userDataDir: profile,
  args,
  defaultViewport: { width: 540, height: 960, deviceScaleFactor: 1 },
  protocolTimeout: (timeoutSeconds + 120) * 1000,
});
let ok = false;
try {
  fs.mkdirSync(path.join(out, 'screenshots'), { recursive: true });
  const page = await browser.newPage();
  watch(page);
  const query = ['--autoplay', '--repeatable', '--levels', levels, '--screenshots', '/screenshots'].map((a) => 'arg=' + encodeURIComponent(a)).join('&') +
    (threads === '0' ? '&threads=0' : '');
  console.log(`play: ${url}index.html?${query}`);
  await page.goto(`${url}index.html?${query}`, { waitUntil: 'load' });
  await waitForEnd(page);
  // The build the page was asked for is the one that ran.
  const threaded = threads !== '0' && fs.existsSync(path.join(site, 'threads', 'index.js'));
  const expected = threaded ? 'miniva: threaded build' : 'miniva: single-threaded build';
  if (!logLines.some((l) => l.includes(expected))) problems.push(`play: the page did not run its ${threaded ? 'threaded' : 'single-threaded'} build`);
  // Each change of the store was written out as it happened, not only at the end.
  const writes = await page.evaluate(() => (window.Module.minivaFolders || [])[0]?.done || 0);
  console.log(`play: the data directory was written to IndexedDB ${writes} times`);
  if (writes < 3) problems.push(`play: the data directory was written out ${writes} times; the store's changes should each start a write`);
  const shots = await readFiles(page, '/screenshots');
  for (const [name, data] of Object.entries(shots)) fs.writeFileSync(path.join(out, 'screenshots', name), Buffer.from(data, 'base64'));
  await page.screenshot({ path: path.join(out, 'page.png') });
  console.log(`play: ${Object.keys(shots).length} screenshots in ${path.join(out, 'screenshots')}`);

  // The same page again, as a visitor coming back: the store is what IndexedDB kept.
  const again = ['--frames', '45'].map((a) => 'arg=' + encodeURIComponent(a)).join('&') + (threads === '0' ? '&threads=0' : '');
  run = 'reload';
  await page.goto(`${url}index.html?${again}`, { waitUntil: 'load' });
  await waitForEnd(page);
  const data = await page.evaluate(() => (window.Module.minivaFolders || [])[0]?.path);
  const kept = data ? await readFiles(page, data) : {};
  if (!kept['prefs.sqlite']) problems.push(`reload: no prefs.sqlite in ${data}`);
  else fs.writeFileSync(path.join(out, 'prefs.sqlite'), Buffer.from(kept['prefs.sqlite'], 'base64'));
  if (kept['prefs.sqlite-wal']) fs.writeFileSync(path.join(out, 'prefs.sqlite-wal'), Buffer.from(kept['prefs.sqlite-wal'], 'base64'));
  await page.close();
  ok = problems.length === 0;
} catch (e) {
  problems.push(`play: ${e.message}`);
} finally {
  fs.writeFileSync(path.join(out, 'page.log'), logLines.join('\n') + '\n');
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
for (const p of problems) console.error(`play: ${p}`);
console.log(ok ? 'play: the page played without errors' : `play: ${problems.length} problem(s); the page's log is ${path.join(out, 'page.log')}`);
process.exit(ok ? 0 : 1);
