// Writes a WebAssembly module as a classic script that keeps it, in base64, at
// globalThis.programWasm: a page opened from file:// may load a script beside
// it but not fetch() a .wasm, nor load a module script (Chromium refuses both).
// `node embed_wasm.mjs MODULE.wasm SCRIPT.js`
import { readFileSync, writeFileSync } from 'node:fs';

const [module, script] = process.argv.slice(2);
const base64 = readFileSync(module).toString('base64');
writeFileSync(script, `// Generated from ${module.split('/').pop()} by embed_wasm.mjs.\nglobalThis.programWasm = '${base64}';\n`);
