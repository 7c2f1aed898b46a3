// The glue between a program built for WASI and xterm.js: the few WASI calls
// the programs make, answered as at a UTF-8 terminal, and a terminal's
// canonical mode (echo, Backspace, Enter, Ctrl+D, Ctrl+C) for their reads. The
// program's own console layer (console/web/) asks for keys instead of lines
// while it waits for one. A read that has nothing yet returns a Promise, and
// Asyncify (wasm-opt --asyncify) unwinds the program to here until it settles.
'use strict';
(function () {
  const program = document.body.dataset.program;
  const status = document.getElementById('status');
  const again = document.getElementById('again');
  if (typeof WebAssembly !== 'object' || typeof Terminal !== 'function') {
    status.textContent = 'This browser cannot run WebAssembly, which this page needs to run ' + program + '.';
    return;
  }

  // The language, chosen from the browser's as LANGUAGE chooses at a terminal.
  const languages = (navigator.languages || [navigator.language]).filter(Boolean).map((tag) => tag.replace('-', '_'));
  const environment = ['TERM=xterm-256color', 'LANG=' + (languages.length ? languages[0] + '.UTF-8' : 'C.UTF-8')];
  if (languages.length) environment.push('LANGUAGE=' + languages.join(':'));
  // The page's own few words likewise, in the first of its two languages the browser names.
  const portuguese = languages.find((tag) => /^(pt|en)(_|$)/.test(tag))?.startsWith('pt') === true;
  const texts = portuguese
    ? { ended: 'A execução terminou (estado ', again: 'Executar de novo' }
    : { ended: 'The run has ended (status ', again: 'Run again' };
  again.textContent = texts.again;

  const terminal = new Terminal({ convertEol: true, screenReaderMode: true, theme: { background: '#000000' } });
  terminal.open(document.getElementById('terminal'));
  window.terminal = terminal;

  const encoder = new TextEncoder();
  const ESUCCESS = 0, EBADF = 8, ENOSYS = 52;

  // The current run's state; a new run starts over, on the module compiled once.
  let run = null;
  let compiled = null;

  // Input ready for the program: each piece one line, or one key while it
  // waits for a key; a read takes from the first piece alone.
  function deliver(text) {
    run.ready.push(encoder.encode(text));
    wake();
  }
  function wake() {
    if (run.waiting) {
      const settle = run.waiting;
      run.waiting = null;
      settle();
    }
  }

  // Canonical mode: the line is the program's only when Enter or Ctrl+D ends it.
  function eraseLast() {
    const character = run.line.pop();
    if (character !== undefined) terminal.write(character < ' ' && character !== '\t' ? '\b\b  \b\b' : '\b \b');
  }
  function typed(data) {
    if (!run || run.ended) return;
    if (run.oneKey) {
      if (data === '\x03') return interrupt();
      return deliver(data);
    }
    for (const character of data) {
      if (character === '\x03') return interrupt();
      if (character === '\r' || character === '\n') {
        terminal.write('\n');
        deliver(run.line.join('') + '\n');
        run.line = [];
      } else if (character === '\x7f' || character === '\b') {
        eraseLast();
      } else if (character === '\x15') {
        while (run.line.length) eraseLast();
      } else if (character === '\x04') {
        if (run.line.length) deliver(run.line.join(''));
        else run.endOfInput = true;
        run.line = [];
        wake();
      } else {
        // A control character but a tab echoes as ^X, as with ECHOCTL.
        const control = character < ' ' && character !== '\t';
        terminal.write(control ? '^' + String.fromCharCode(character.charCodeAt(0) + 64) : character);
        run.line.push(character);
      }
    }
  }
  terminal.onData(typed);

  // Ctrl+C ends the run as SIGINT ends it at a terminal: 128 + 2.
  function interrupt() {
    terminal.write('^C\n');
    finish(130);
  }

  function finish(code) {
    if (run.ended) return;
    run.ended = true;
    run.exit(code);
    status.textContent = texts.ended + code + ').';
    again.hidden = false;
  }

  class Exit {
    constructor(code) {
      this.code = code;
    }
  }

  // WASI, preview 1: what wasi-libc calls for these programs.
  function wasiImports(instance) {
    const view = () => new DataView(instance.exports.memory.buffer);
    const bytes = (at, length) => new Uint8Array(instance.exports.memory.buffer, at, length);
    function strings(list, offsetsAt, bufferAt) {
      for (const text of list) {
        const encoded = encoder.encode(text + '\0');
        view().setUint32(offsetsAt, bufferAt, true);
        bytes(bufferAt, encoded.length).set(encoded);
        offsetsAt += 4;
        bufferAt += encoded.length;
      }
      return ESUCCESS;
    }
    function sizes(list, countAt, sizeAt) {
      view().setUint32(countAt, list.length, true);
      view().setUint32(sizeAt, list.reduce((sum, text) => sum + encoder.encode(text).length + 1, 0), true);
      return ESUCCESS;
    }
    function read(iovs, count, readAt) {
      const piece = run.ready[0];
      let taken = 0;
      for (let i = 0; i < count && piece && taken < piece.length; ++i) {
        const at = view().getUint32(iovs + 8 * i, true);
        const length = Math.min(view().getUint32(iovs + 8 * i + 4, true), piece.length - taken);
        bytes(at, length).set(piece.subarray(taken, taken + length));
        taken += length;
      }
      if (piece) {
        if (taken === piece.length) run.ready.shift();
        else run.ready[0] = piece.subarray(taken);
      } else {
        run.endOfInput = false; // the end of input is read once, as at a terminal
      }
      view().setUint32(readAt, taken, true);
      return ESUCCESS;
    }
    return {
      args_sizes_get: (countAt, sizeAt) => sizes([program], countAt, sizeAt),
      args_get: (offsetsAt, bufferAt) => strings([program], offsetsAt, bufferAt),
      environ_sizes_get: (countAt, sizeAt) => sizes(environment, countAt, sizeAt),
      environ_get: (offsetsAt, bufferAt) => strings(environment, offsetsAt, bufferAt),
      // Standard input and output are a terminal: a character device, not seekable.
      fd_fdstat_get(fd, at) {
        if (fd > 2) return EBADF;
        bytes(at, 24).fill(0);
        view().setUint8(at, 2);
        return ESUCCESS;
      },
      fd_write(fd, iovs, count, writtenAt) {
        if (fd !== 1 && fd !== 2) return EBADF;
        let written = 0;
        for (let i = 0; i < count; ++i) {
          const length = view().getUint32(iovs + 8 * i + 4, true);
          terminal.write(bytes(view().getUint32(iovs + 8 * i, true), length).slice());
          written += length;
        }
        view().setUint32(writtenAt, written, true);
        return ESUCCESS;
      },
      fd_read(fd, iovs, count, readAt) {
        if (fd !== 0) return EBADF;
        if (run.ready.length || run.endOfInput) return read(iovs, count, readAt);
        return new Promise((settle) => (run.waiting = settle)).then(() => read(iovs, count, readAt));
      },
      fd_close: () => ESUCCESS,
      fd_seek: () => ENOSYS,
      poll_oneoff: () => ENOSYS, // waits only on a non-blocking descriptor, which these are not
      proc_exit(code) {
        throw new Exit(code);
      },
    };
  }

  // Asyncify's state: a call of an import that returns a Promise unwinds the
  // stack into the program's buffer; once it settles, _start is called again
  // and rewinds to that call, which returns what the Promise gave.
  function asyncified(instance, imports) {
    const exports = instance.exports;
    const state = { pending: null, rewinding: false, value: 0 };
    const wrapped = {};
    for (const [name, call] of Object.entries(imports)) {
      wrapped[name] = (...args) => {
        if (state.rewinding) {
          exports.asyncify_stop_rewind();
          state.rewinding = false;
          return state.value;
        }
        const result = call(...args);
        if (!(result instanceof Promise)) return result;
        const data = exports.console_web_wait_buffer();
        const view = new DataView(exports.memory.buffer);
        view.setUint32(data, data + 8, true);
        view.setUint32(data + 4, data + exports.console_web_wait_buffer_size(), true);
        state.pending = result;
        exports.asyncify_start_unwind(data);
        return 0;
      };
    }
    return { state, wrapped };
  }

  async function start() {
    const thisRun = { ready: [], line: [], endOfInput: false, oneKey: false, waiting: null, ended: false };
    window.programExit = new Promise((settle) => (thisRun.exit = settle));
    run = thisRun;
    status.textContent = '';
    again.hidden = true;
    terminal.reset();
    terminal.focus();
    const instance = { exports: null };
    let asyncify = null;
    const imports = {
      wasi_snapshot_preview1: { ...wasiImports(instance), fd_read: (...args) => asyncify.wrapped.fd_read(...args) },
      console_web: {
        keys_one_at_a_time: (on) => (thisRun.oneKey = on !== 0),
        bytes_waiting: () => (thisRun.ready.length ? thisRun.ready[0].length : 0),
      },
    };
    compiled = compiled || WebAssembly.compile(Uint8Array.from(atob(globalThis.programWasm), (c) => c.charCodeAt(0)));
    instance.exports = (await WebAssembly.instantiate(await compiled, imports)).exports;
    asyncify = asyncified(instance, { fd_read: wasiImports(instance).fd_read });
    try {
      instance.exports._start();
      while (asyncify.state.pending && !thisRun.ended) {
        instance.exports.asyncify_stop_unwind();
        asyncify.state.value = await asyncify.state.pending;
        asyncify.state.pending = null;
        if (thisRun.ended) return;
        asyncify.state.rewinding = true;
        instance.exports.asyncify_start_rewind(instance.exports.console_web_wait_buffer());
        instance.exports._start();
      }
      if (!thisRun.ended) finish(0);
    } catch (error) {
      if (thisRun.ended) return;
      if (!(error instanceof Exit)) {
        terminal.write('\n' + error + '\n');
        return finish(134);
      }
      finish(error.code);
    }
  }

  // A run still going ends as Ctrl+C would end it.
  window.runAgain = () => {
    if (run && !run.ended) finish(130);
    start();
  };
  again.addEventListener('click', window.runAgain);
  start();
})();
