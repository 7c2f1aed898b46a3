// The WebAssembly programs the pages embed, on pipes under node's WASI: every
// case of the programs' table gives the native figures, byte for byte.
// `node piped.test.mjs WASI_RUN TABLE_MODULE PROGRAMS_FOLDER`
import { spawn } from 'node:child_process';
import { strict as assert } from 'node:assert';
import test from 'node:test';
import { readTable } from './table.mjs';

const [runner, tableModule, programs] = process.argv.slice(2);

function runPiped(program, input) {
  return new Promise((settle, fail) => {
    const child = spawn(process.execPath, ['--no-warnings', runner, `${programs}/${program}.wasm`], {
      env: { PATH: process.env.PATH, LANG: 'C' },
    });
    const output = [];
    child.stdout.on('data', (chunk) => output.push(chunk));
    child.on('error', fail);
    child.on('close', (status, signal) => settle({ output: Buffer.concat(output), status, signal }));
    child.stdin.end(input);
  });
}

const table = readTable(runner, tableModule);

test('the table reaches this suite', () => {
  for (const program of ['grade-average', 'add-two'])
    assert.ok(table.some((entry) => entry.program === program), `no case of ${program}`);
});

test('on pipes, every case prints the binary32 figures', { concurrency: 4 }, async (t) => {
  const cases = table.map((entry) =>
    t.test(`${entry.program} ${entry.name}`, async () => {
      const run = await runPiped(entry.program, entry.input);
      assert.equal(run.output.toString('latin1'), entry.output.toString('latin1'));
      assert.equal(run.status, 0);
    }),
  );
  await Promise.all(cases);
});
