// The pages in a real browser, headless, opened from file://: the suite types
// at the terminal as a user does and reads what xterm.js shows.
// `node browser.test.mjs chromium|firefox EXECUTABLE PAGE_FOLDER WASI_RUN TABLE_MODULE [ZIP UNZIP]`
import { strict as assert } from 'node:assert';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { execFileSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import puppeteer from 'puppeteer-core';
import { asShown, readTable } from './table.mjs';

const [browserName, executable, folder, runner, tableModule, zip, unzip] = process.argv.slice(2);
const folderUrl = pathToFileURL(folder).href + '/';
const pageFiles = readFileSync(join(folder, 'web', 'page-files.txt'), 'utf8').split('\n').filter(Boolean);
const table = readTable(runner, tableModule);
const pauseMessage = 'Press any key to continue . . .';
const portuguesePauseMessage = 'Pressione qualquer tecla para continuar. . .';

let browser;
let profile;
before(async () => {
  profile = mkdtempSync(join(tmpdir(), `web-${browserName}-`));
  browser = await puppeteer.launch(
    browserName === 'firefox'
      ? { browser: 'firefox', executablePath: executable, headless: true, userDataDir: profile, protocolTimeout: 20000 }
      : {
          executablePath: executable,
          headless: true,
          userDataDir: profile,
          protocolTimeout: 20000,
          // --no-sandbox: the tests run as root in CI, where Chromium's sandbox cannot start.
          args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
                 '--disable-sync', '--no-first-run'],
        },
  );
});
after(async () => {
  await browser?.close();
  rmSync(profile, { recursive: true, force: true });
});

// A page of the folder (or of `from`), loaded, its program started; `languages` stand for the browser's.
async function open(name, { languages, withoutWebAssembly, requests, from = folderUrl } = {}) {
  const page = await browser.newPage();
  if (requests) page.on('request', (request) => requests.push(request.url()));
  if (languages)
    await page.evaluateOnNewDocument((list) => Object.defineProperty(navigator, 'languages', { get: () => list }), languages);
  if (withoutWebAssembly) await page.evaluateOnNewDocument(() => delete globalThis.WebAssembly);
  await page.goto(from + name);
  return page;
}

// One page of each program, kept open for the tests that need no fresh load:
// each starts a new run on it (window.runAgain) and waits for the first prompt.
// Closing the browser closes them.
const shared = {};
async function freshRun(program) {
  shared[program] = shared[program] || (await open(`${program}.html`));
  const page = shared[program];
  await page.bringToFront(); // a page behind others is not rendered, nor its rows given to the accessibility tree
  await page.evaluate(() => window.runAgain());
  await waitForText(page, 'Informe o ');
  return page;
}

// The terminal's lines, scroll-back included, a line the terminal wrapped
// joined to the next, without trailing blanks.
const screen = (page) =>
  page.evaluate(() => {
    const buffer = window.terminal.buffer.active;
    const lines = [];
    for (let i = 0; i < buffer.length; ++i) {
      const line = buffer.getLine(i);
      const text = line.translateToString(true);
      if (line.isWrapped && lines.length) lines[lines.length - 1] += text;
      else lines.push(text);
    }
    return lines.map((line) => line.trimEnd()).join('\n').trimEnd();
  });

async function waitForText(page, text) {
  const deadline = Date.now() + 5000;
  for (;;) {
    const shown = await screen(page);
    if (shown.includes(text)) return;
    if (Date.now() > deadline) throw new Error(`"${text}" not shown; the terminal shows:\n${shown}`);
    await new Promise((settle) => setTimeout(settle, 20));
  }
}

// The exit status once the run ends, or 'running' if it has not within `ms`.
const exitWithin = (page, ms) =>
  page.evaluate((wait) => Promise.race([window.programExit, new Promise((settle) => setTimeout(() => settle('running'), wait))]), ms);

// Types the input as a user does: its line breaks as Enter.
const typeLines = (page, text) => page.keyboard.type(text);

// A key whose character no US keyboard has, as a keyboard with it sends it (a
// key event, not text inserted).
async function typeCharacter(page, character) {
  if (browserName === 'firefox') return page.keyboard.type(character); // WebDriver BiDi: a key action
  const session = await page.createCDPSession();
  for (const type of ['keyDown', 'keyUp'])
    await session.send('Input.dispatchKeyEvent', { type, key: character, text: type === 'keyDown' ? character : undefined });
  await session.detach();
}

describe('a run from the table', () => {
  // What a keyboard can type as it is: no carriage return, no end of input.
  const typeable = table.filter((entry) => /^[^\r]*\n$/.test(asShown(entry.input)));
  for (const program of ['grade-average', 'add-two']) {
    test(`${program} shows each typeable case's figures`, async () => {
      const page = await open(`${program}.html`);
      const cases = typeable
        .filter((each) => each.program === program)
        .map((entry) => ({ name: entry.name, input: asShown(entry.input), result: asShown(entry.result) }));
      // Run in the page, a run for each case, the input given to the terminal
      // as typed (Enter sends a carriage return). The check is on everything
      // the run writes, as the terminal is given it: add-two's clear takes the
      // figures off the screen once a line typed ahead has ended a pause, as at
      // a terminal.
      const runs = await page.evaluate(async (cases) => {
        const write = window.terminal.write.bind(window.terminal);
        const decoder = new TextDecoder();
        let transcript = '';
        window.terminal.write = (data, callback) => {
          transcript += typeof data === 'string' ? data : decoder.decode(data);
          return write(data, callback);
        };
        const pause = (ms) => new Promise((settle) => setTimeout(settle, ms));
        const runs = [];
        for (const entry of cases) {
          window.runAgain();
          transcript = '';
          while (!transcript.includes('Informe o ')) await pause(5);
          window.terminal.input(entry.input.replace(/\n/g, '\r'));
          // Enter at each pause left, until the run ends.
          let status = 'running';
          window.programExit.then((code) => (status = code));
          for (let key = 0; key < 3 && status === 'running'; ++key) {
            const pauses = transcript.split('Press any key').length;
            window.terminal.input('\r');
            for (let wait = 0; wait < 400 && status === 'running' && transcript.split('Press any key').length === pauses; ++wait)
              await pause(5);
          }
          runs.push({ name: entry.name, status, result: transcript.includes(entry.result) ? entry.result : transcript });
        }
        return runs;
      }, cases);
      assert.deepEqual(runs, cases.map((entry) => ({ name: entry.name, status: 0, result: entry.result })));
      await page.close();
    });
  }
});

test('the whole dialogue shows as at a terminal: colours, accents, echo', async () => {
  const page = await open('grade-average.html');
  await waitForText(page, 'Informe o Primeiro Numero =');
  assert.equal(await page.evaluate(() => document.activeElement === document.querySelector('.xterm-helper-textarea')), true,
               'the keyboard goes to the terminal');
  await typeLines(page, '6\n7\n8\n');
  await waitForText(page, pauseMessage);
  assert.equal(
    await screen(page),
    ['Programa que Calcula a Media de 3 Numeros', 'Informe o Primeiro Numero = 6', 'Informe o Segundo Número = 7',
     'Informe o Terceiro Numero = 8', `A media eh = 7.00Aprovado${pauseMessage}`].join('\n'),
  );
  // "color e": light yellow (bright yellow, 93, palette 11) on black (40, palette 0).
  const colours = await page.evaluate(() => {
    const cell = window.terminal.buffer.active.getLine(0).getCell(0);
    return { fg: cell.getFgColor(), fgPalette: cell.isFgPalette(), bg: cell.getBgColor(), bgPalette: cell.isBgPalette() };
  });
  assert.deepEqual(colours, { fg: 11, fgPalette: true, bg: 0, bgPalette: true });
  await page.keyboard.press('KeyA');
  assert.equal(await exitWithin(page, 3000), 0);
  assert.match(await page.$eval('#status', (status) => status.textContent), /ended/);
  await page.close();
});

test('Backspace erases, Ctrl+U the line, and several numbers on one line serve several reads', async () => {
  const page = await freshRun('grade-average');
  await page.keyboard.type('99');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('123');
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyU');
  await page.keyboard.up('Control');
  await page.keyboard.type('10 10');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await typeLines(page, '0 4\n');
  await waitForText(page, 'A media eh = 4.67Reprovado');
  assert.match(await screen(page), /Informe o Primeiro Numero = 10 0 4\n/);
});

describe('Ctrl+D at an empty line is the end of input', () => {
  const endOfInput = table.find((entry) => entry.program === 'grade-average' && entry.input.length === 0);
  test('at a read', async () => {
    const page = await freshRun('grade-average');
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyD');
    await page.keyboard.up('Control');
    await waitForText(page, asShown(endOfInput.result) + pauseMessage);
    await page.keyboard.press(' ');
    assert.equal(await exitWithin(page, 3000), 0);
  });
  test('typed before the program reads', async () => {
    const page = await freshRun('grade-average');
    await page.evaluate(() => {
      window.runAgain();
      window.terminal.input('\x04'); // while the new run's module is still being instantiated
    });
    await waitForText(page, asShown(endOfInput.result) + pauseMessage);
  });
});

describe('Ctrl+C ends the run as SIGINT does', () => {
  for (const [where, reach] of [['at a read', async () => {}], ['at a pause', (page) => typeLines(page, '1 2\n').then(() => waitForText(page, pauseMessage))]]) {
    test(where, async () => {
      const page = await freshRun('add-two');
      await reach(page);
      await page.keyboard.down('Control');
      await page.keyboard.press('KeyC');
      await page.keyboard.up('Control');
      assert.equal(await exitWithin(page, 3000), 130);
      assert.match(await screen(page), /\^C$/);
      assert.equal(await page.$eval('#again', (button) => button.hidden), false);
    });
  }
});

describe('one key ends a pause, unechoed, whatever its form', () => {
  const press = (key, modifier) => async (page) => {
    if (modifier) await page.keyboard.down(modifier);
    await page.keyboard.press(key);
    if (modifier) await page.keyboard.up(modifier);
  };
  const forms = [
    ['a letter', press('KeyQ')],
    ['a non-ASCII letter', (page) => typeCharacter(page, 'ç')],
    ['an arrow', press('ArrowUp')],
    ['F1', press('F1')],
    ['F12', press('F12')],
    ['Home', press('Home')],
    ['Delete', press('Delete')],
    ['PageDown', press('PageDown')],
    ['Esc', press('Escape')],
    ['Alt and a letter', press('KeyX', 'Alt')],
    ['Ctrl and a letter', press('KeyB', 'Control')],
    ['a space', press(' ')],
    ['Enter', press('Enter')],
    ['a paste of several lines', (page) => page.evaluate(() => window.terminal.paste('12\n34 ab ç\n'))],
  ];
  // add-two pauses twice, clearing between: one key ends the first pause alone.
  for (const [form, key] of forms) {
    test(form, async () => {
      const page = await freshRun('add-two');
      await typeLines(page, '1 2\n');
      await waitForText(page, pauseMessage);
      await key(page);
      await page.waitForFunction(
        (message) => window.terminal.buffer.active.getLine(0).translateToString(true).trimEnd() === message,
        { timeout: 3000, polling: 20 },
        pauseMessage,
      );
      assert.equal(await screen(page), pauseMessage, 'the clear, then the second pause, with nothing echoed');
      assert.equal(await exitWithin(page, 300), 'running', 'the second pause waits for its own key');
      await page.keyboard.press('KeyZ');
      assert.equal(await exitWithin(page, 3000), 0);
      assert.equal(await screen(page), pauseMessage, 'nothing echoed');
    });
  }
});

describe("the pause speaks the browser's language", () => {
  for (const [languages, message] of [
    [['pt-BR', 'en-US'], portuguesePauseMessage],
    [['en-GB', 'pt-BR'], pauseMessage],
    // As LANGUAGE=fr_FR:pt_BR at a terminal: the first language with a message.
    [['fr-FR', 'pt-BR'], portuguesePauseMessage],
    [['de-DE'], pauseMessage],
  ]) {
    test(languages.join(', '), async () => {
      const page = await open('add-two.html', { languages });
      await waitForText(page, 'Informe o Valor de A.');
      await typeLines(page, '1 2\n');
      await waitForText(page, 'A soma é =  3.00' + message);
      await page.keyboard.press('Enter');
      await page.keyboard.press('Enter');
      assert.equal(await exitWithin(page, 3000), 0);
      const ended = await page.$eval('#status', (status) => status.textContent);
      assert.match(ended, message === pauseMessage ? /^The run has ended/ : /^A execução terminou/);
      await page.close();
    });
  }
});

test('a new run starts at the button, on a clear terminal', async () => {
  const page = await freshRun('add-two');
  await typeLines(page, '1 2\n');
  await waitForText(page, pauseMessage);
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  assert.equal(await exitWithin(page, 3000), 0);
  await page.click('#again');
  await waitForText(page, 'Informe o Valor de A.');
  assert.equal(await screen(page), 'Informe o Valor de A.');
  assert.equal(await exitWithin(page, 200), 'running');
  assert.match(await page.$eval('#status', (status) => status.textContent), /^$/);
  await typeLines(page, '2.5\n0.25\n');
  await waitForText(page, 'A soma é =  2.75');
});

test('the pages ask for nothing outside their folder', async () => {
  // What the browser reports of its requests, and what each page says it loaded.
  const requests = [];
  for (const name of ['index.html', 'grade-average.html', 'add-two.html']) {
    const page = await open(name, { requests });
    if (name !== 'index.html') await waitForText(page, 'Informe');
    requests.push(...(await page.evaluate(() => performance.getEntriesByType('resource').map((entry) => entry.name))));
    await page.close();
  }
  const outside = requests.filter((url) => !url.startsWith('data:') && !pageFiles.some((file) => url === folderUrl + file));
  assert.deepEqual(outside, []);
  // Firefox reports no request for a file:// address, only those over a network,
  // which are the ones that must not be: Chromium shows that loads are seen.
  if (browserName === 'chromium') assert.ok(requests.includes(folderUrl + 'xterm.js'), requests.join(' '));
});

test('index.html links both pages', async () => {
  const page = await open('index.html');
  const links = await page.$$eval('a', (anchors) => anchors.map((anchor) => anchor.getAttribute('href')));
  assert.deepEqual(links.sort(), ['add-two.html', 'grade-average.html']);
  await page.close();
});

test('the dialogue reaches the accessibility tree', async () => {
  const page = await freshRun('grade-average');
  // xterm.js's screen-reader mode mirrors the rows in the page, as the rows render.
  await page.waitForFunction(
    () => document.querySelector('.xterm-accessibility-tree')?.textContent.includes('Informe o Primeiro Numero'),
    { timeout: 5000, polling: 50 },
  );
  if (browserName === 'chromium') {
    const tree = JSON.stringify(await page.accessibility.snapshot({ interestingOnly: false }));
    assert.match(tree, /Informe o Primeiro Numero/);
  } else {
    // No accessibility tree over WebDriver BiDi: what builds it, the rows not hidden from it.
    const hidden = await page.evaluate(() => {
      const rows = document.querySelector('.xterm-accessibility-tree');
      return rows.closest('[aria-hidden="true"]') !== null || getComputedStyle(rows).display === 'none';
    });
    assert.equal(hidden, false);
  }
});

test('without WebAssembly, a sentence says so', async () => {
  const page = await open('grade-average.html', { withoutWebAssembly: true });
  assert.match(await page.$eval('#status', (status) => status.textContent), /cannot run WebAssembly/);
  await page.close();
});

test('the zip, unzipped anywhere, runs its pages from file://', { skip: zip ? false : 'no zip given' }, async () => {
  const elsewhere = mkdtempSync(join(tmpdir(), 'web-zip-'));
  try {
    execFileSync(unzip, ['-q', zip, '-d', elsewhere]);
    const top = zip.split('/').pop().replace(/\.zip$/, '');
    const from = pathToFileURL(join(elsewhere, top)).href + '/';
    for (const [name, input, result] of [['grade-average.html', '6 7 8\n', 'A media eh = 7.00Aprovado'], ['add-two.html', '1 2\n', 'A soma é =  3.00']]) {
      const page = await open(name, { from });
      await waitForText(page, 'Informe o ');
      await typeLines(page, input);
      await waitForText(page, result);
      await page.close();
    }
  } finally {
    rmSync(elsewhere, { recursive: true, force: true });
  }
});
