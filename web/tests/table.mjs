// The programs' table of cases (tests/support/programs.h), read from the
// programs_table module run under node's WASI.
import { execFileSync } from 'node:child_process';

const fromHex = (hex) => (hex === '-' ? Buffer.alloc(0) : Buffer.from(hex, 'hex'));

// [{program, name, input, output, result}], the texts as Windows-1252 bytes (Buffers).
export function readTable(runner, tableModule) {
  const lines = execFileSync(process.execPath, ['--no-warnings', runner, tableModule], { encoding: 'latin1' });
  return lines
    .split('\n')
    .filter(Boolean)
    .map((line) => {
      const [program, name, input, output, result] = line.split(' ');
      return { program, name, input: fromHex(input), output: fromHex(output), result: fromHex(result) };
    });
}

// Windows-1252 text as a UTF-8 terminal shows it (the table's letters are all Latin-1).
export const asShown = (bytes) => bytes.toString('latin1');
