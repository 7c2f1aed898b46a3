// Runs a program built for WASI under node, on this process's standard
// streams, environment and arguments: `node wasi-run.mjs PROGRAM.wasm ARGS...`.
// The build's probes and the tests run the WebAssembly programs so, on pipes;
// the page's own calls do nothing here, the input being no terminal.
import { readFile } from 'node:fs/promises';
import { WASI } from 'node:wasi';

const [program, ...args] = process.argv.slice(2);
const wasi = new WASI({ version: 'preview1', args: [program, ...args], env: process.env, returnOnExit: true });
const imports = { ...wasi.getImportObject(), console_web: { keys_one_at_a_time() {}, bytes_waiting: () => 0 } };
const { instance } = await WebAssembly.instantiate(await readFile(program), imports);
process.exitCode = wasi.start(instance);
