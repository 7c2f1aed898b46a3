// What the web pages cost, as ratios to the floor of any page with a terminal:
// - size: the page folder's bytes over xterm.js's own script and style sheet;
// - first prompt: the time from a page's load to its first prompt on the
//   terminal, over the time a page holding xterm.js alone takes to show its
//   first line; the median of several loads of each, in the same browser,
//   from file://, measured alike in both (a check at each frame).
// The web build copies this beside its node_modules:
//   node build/web/web/bench_web_pages.mjs build/web [/usr/bin/chromium] [LOADS]
import { copyFileSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const [folder, executable = '/usr/bin/chromium', loads = '9'] = process.argv.slice(2);
const files = readFileSync(join(folder, 'web', 'page-files.txt'), 'utf8').split('\n').filter(Boolean);
const bytes = (names) => names.reduce((sum, name) => sum + statSync(join(folder, name)).size, 0);
const floorBytes = bytes(['xterm.js', 'xterm.css']);

// The floor: xterm.js and its style sheet, and one line written.
const floor = mkdtempSync(join(tmpdir(), 'web-floor-'));
for (const name of ['xterm.js', 'xterm.css']) copyFileSync(join(folder, name), join(floor, name));
writeFileSync(
  join(floor, 'floor.html'),
  `<!DOCTYPE html><html><head><meta charset="utf-8"><link rel="icon" href="data:,"><link rel="stylesheet" href="xterm.css"></head>
<body style="background:#000"><div id="terminal"></div><script src="xterm.js"></script>
<script>window.terminal = new Terminal(); window.terminal.open(document.getElementById('terminal'));
window.terminal.write('Informe o Valor de A.');</script></body></html>`,
);

const profile = mkdtempSync(join(tmpdir(), 'web-bench-'));
const browser = await puppeteer.launch({
  executablePath: executable,
  headless: true,
  userDataDir: profile,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
         '--disable-sync', '--no-first-run'],
});

// Milliseconds from the start of the page's navigation to the first frame whose terminal shows the text.
async function firstShown(url) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    const check = () => {
      const line = window.terminal?.buffer?.active.getLine(0)?.translateToString(true) ?? ''; // before the Terminal, window.terminal is the div of that id
      if (line.includes('Informe o ')) window.firstShown = performance.now();
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  });
  await page.goto(url);
  await page.waitForFunction(() => window.firstShown !== undefined, { polling: 10, timeout: 10000 });
  const shown = await page.evaluate(() => window.firstShown);
  await page.close();
  return shown;
}

const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
const times = { floor: [], 'add-two': [] };
for (let load = 0; load < Number(loads); ++load) {
  times.floor.push(await firstShown(pathToFileURL(join(floor, 'floor.html')).href));
  times['add-two'].push(await firstShown(pathToFileURL(join(folder, 'add-two.html')).href));
}
await browser.close();
rmSync(profile, { recursive: true, force: true });
rmSync(floor, { recursive: true, force: true });

const pageBytes = bytes(files);
console.log(`page folder: ${pageBytes} bytes, xterm.js and its style sheet ${floorBytes}: ${(pageBytes / floorBytes).toFixed(2)} times`);
const [ours, theirs] = [median(times['add-two']), median(times.floor)];
console.log(`first prompt: ${ours.toFixed(0)} ms, xterm.js alone ${theirs.toFixed(0)} ms (medians of ${loads} loads): ${(ours / theirs).toFixed(2)} times`);
